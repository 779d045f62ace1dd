#include "ledger/LedgerScanCommand.h"

int runLedgerScanCommand(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    return 1;
}
