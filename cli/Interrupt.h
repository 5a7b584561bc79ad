// Ctrl-C (and SIGTERM) as a stop request: the first one signals the stop event, which the
// sweep and the content readers poll between units; one more while the event is still
// signalled ends the program at once.
#pragma once

#include <memory>

class CStopEvent;

// Installs the handlers for SIGINT and SIGTERM. The event must outlive every signal.
void InstallInterruptHandler(std::shared_ptr<CStopEvent> event);

// The signal that raised the stop event (SIGINT, SIGTERM), or 0 when none arrived.
int InterruptSignal();

// Forgets a stop request that has been honoured, so that the next step (saving the finds
// of an interrupted scan) runs until the next Ctrl-C. The signal stays remembered.
void AcknowledgeInterrupt();
