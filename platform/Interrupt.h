// Ctrl-C as a stop request: the first one signals the stop event, which the sweep and the
// content readers poll between units; one more while the event is still signalled ends
// the program at once, after removing the files it was writing. Linux also takes SIGTERM
// as a stop request; Windows takes Ctrl-Break the same way as Ctrl-C, and a closed console
// window, a logoff or a shutdown end the program at once.
#pragma once

#include <memory>

class CStopEvent;

// Installs the handler. The event must outlive every request; `notice` (a text with static
// lifetime, or null) is written to stderr at the first request.
void InstallInterruptHandler(std::shared_ptr<CStopEvent> event, const char* notice = nullptr);

// Forgets a stop request that has been honoured, so that the next step (saving the finds
// of an interrupted scan) runs until the next Ctrl-C.
void AcknowledgeInterrupt();
