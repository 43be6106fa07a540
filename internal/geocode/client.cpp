#include "internal/geocode/client.h"

namespace mirvale::geocode {

const base::Error ErrNotFound = base::Error::New("geocode: localizacao nao encontrada");
const base::Error ErrInvalidResponse = base::Error::New("geocode: resposta invalida do servico");
const base::Error ErrClientStatus = base::Error::New("geocode: erro do cliente HTTP");
const base::Error ErrServiceUnavailable = base::Error::New("geocode: servico indisponivel");

}  // namespace mirvale::geocode
