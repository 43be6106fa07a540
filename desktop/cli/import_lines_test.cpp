// Reading the lines of an import file: what is taken, what is skipped, what is refused and why.
#include "desktop/cli/import_lines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "desktop/cli/text_encoding.h"

namespace mirvale::cli {
namespace {

// Good lines show as "number:uf|city|deploy|env", then the reported bad lines as "number! reason",
// then the repeat count.
std::string show(const ImportLines& l) {
  std::string out;
  for (const ImportLine& g : l.good) {
    out += std::to_string(g.number) + ":" + g.uf + "|" + g.city + "|" + g.deployType + "|" +
           g.envType + "\n";
  }
  for (const BadLine& b : l.bad) out += std::to_string(b.number) + "! " + b.reason + "\n";
  // The repeat count shows only when nonzero, and `invalid` is never shown, so the expected
  // strings list just what `bad` holds.
  if (l.repeated > 0) out += "repeated " + std::to_string(l.repeated) + "\n";
  return out;
}

TEST(ImportLinesTest, TakesSkipsAndRefusesLines) {
  static const struct {
    const char* name;
    std::string text;
    // "SP;;" has three fields, so it passes the count check and fails on the empty city. Likewise
    // '""' becomes empty once its quotes are stripped.
    const char* expected;
  } kCases[] = {
      {"both separators, defaults, choices in any case",
       "SP;Sao Paulo\nRJ,Niteroi,onpremise,DEMO\nGO;Goiania;;teste\n",
       "1:SP|Sao Paulo|CLOUD|Default\n2:RJ|Niteroi|ONPREMISE|Demo\n3:GO|Goiania|CLOUD|Teste\n"},
      {"header, comments, blank lines, CRLF and a byte-order mark",
       "\xEF\xBB\xBFUF;Cidade;Tipo;Ambiente\r\n# a comment\r\n\r\n   \r\n  # "
       "indented\r\nSC;Itajai\r\n",
       "6:SC|Itajai|CLOUD|Default\n"},
      {"a header only as the first content line", "# first\nuf,cidade\nUF;X\n",
       "3:UF|X|CLOUD|Default\n"},
      {"Estado;Município", "Estado;Município\nSP;Santos\n", "2:SP|Santos|CLOUD|Default\n"},
      {"ESTADO;MUNICIPIO", "ESTADO;MUNICIPIO\nSP;Santos\n", "2:SP|Santos|CLOUD|Default\n"},
      {"a header by its second column", "Sigla;Cidade\nSP;Santos\n", "2:SP|Santos|CLOUD|Default\n"},
      {"uf,municipio,tipo,ambiente", "uf,municipio,tipo,ambiente\nSP,Santos,cloud,demo\n",
       "2:SP|Santos|CLOUD|Demo\n"},
      {"a spreadsheet's empty rows are blank lines", ";;;\r\nSP;Santos\r\n,,,\r\n ; ;\r\n",
       "2:SP|Santos|CLOUD|Default\n"},
      {"exact repeats are taken once, other spellings are not repeats",
       "SP;Santos\nSP;Santos\nSP;Santos;CLOUD\n  SP;Santos\nSP;x;nuvem\nSP;x;nuvem\n",
       "1:SP|Santos|CLOUD|Default\n3:SP|Santos|CLOUD|Default\n"
       "5! tipo de implantacao invalido \"nuvem\" (use ONPREMISE ou CLOUD)\n"
       "repeated 3\n"},
      {"control and format characters are refused, quoted",
       "SP;\x1b[1A\x1b[2KSantos\nSP;Santos;CLOUD;De\x07mo\nSP;San\u202etos\n",
       "1! caractere nao permitido em \"\\x1b[1A\\x1b[2KSantos\"\n"
       "2! caractere nao permitido em \"De\\amo\"\n"
       "3! caractere nao permitido em \"San\\u202etos\"\n"},
      {"white space and quotes around fields",
       "  SP ; \"Sao Jose dos Campos\" ;\tCLOUD\t\n\" MG \";\" Belo Horizonte \"\n",
       "1:SP|Sao Jose dos Campos|CLOUD|Default\n2:MG|Belo Horizonte|CLOUD|Default\n"},
      {"a line with ; keeps its commas", "SP;A, B\n", "1:SP|A, B|CLOUD|Default\n"},
      {"no final line feed", "SP;Santos", "1:SP|Santos|CLOUD|Default\n"},
      {"field counts", "SP\nSP;A;CLOUD;Demo;x\nSP;;\n",
       "1! esperado UF;CIDADE[;TIPO[;AMBIENTE]], de 2 a 4 campos, mas ha 1\n"
       "2! esperado UF;CIDADE[;TIPO[;AMBIENTE]], de 2 a 4 campos, mas ha 5\n"
       "3! cidade vazia\n"},
      {"empty fields and unknown types",
       ";Santos\nSP;\"\"\nSP;Santos;nuvem\nSP;Santos;CLOUD;Prod\n",
       "1! UF vazia\n2! cidade vazia\n"
       "3! tipo de implantacao invalido \"nuvem\" (use ONPREMISE ou CLOUD)\n"
       "4! ambiente invalido \"Prod\" (use Default, Demo ou Teste)\n"},
      {"nothing at all", "", ""},
      {"a catalogue miss is not a bad line: the add reports it", "ZZ;Atlantida\n",
       "1:ZZ|Atlantida|CLOUD|Default\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each text goes through DecodeText first, as the import command does, so the byte-order-mark
    // case tests both steps together.
    EXPECT_EQ(show(ReadImportLines(DecodeText(c.text).text)), c.expected);
  }
}

}  // namespace
}  // namespace mirvale::cli
