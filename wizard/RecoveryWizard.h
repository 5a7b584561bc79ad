// Builds the recovery wizard as the program runs it: the seven pages, constructed in
// their order, then the frame, with the pages placed at indices 0 to 6.
#pragma once

#include <memory>

class CWizard;

std::unique_ptr<CWizard> CreateRecoveryWizard();
