#include "platform/Logging.h"

// Apart from the rest of the logging, so that the ledger worker, which only silences Qt, does
// not link the journal's library.

namespace platform {
namespace {

void silent(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

void installSilentLogging()
{
    qInstallMessageHandler(silent);
}

} // namespace platform
