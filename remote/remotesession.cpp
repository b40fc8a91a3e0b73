#include "remote/remotesession.h"

ERemote::ERemote(TRemoteFailureKind Kind, const QString& Text, int ReplyCode, int CurlCode)
    : std::runtime_error(Text.toStdString()), FKind(Kind), FText(Text), FReplyCode(ReplyCode),
      FCurlCode(CurlCode) {}
