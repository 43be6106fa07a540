// MinGW lacks the Windows SDK's EventToken.h, which the WebView2 SDK's header includes for this
// one type: the token an event registration returns and its removal takes.
#pragma once

typedef struct EventRegistrationToken {
  __int64 value;
} EventRegistrationToken;
