#include "wizard/RecoveryWizard.h"

#include "wizard/Step0Page.h"
#include "wizard/Step1Page.h"
#include "wizard/Step1_2Page.h"
#include "wizard/Step2Page.h"
#include "wizard/Step3Page.h"
#include "wizard/Step4Page.h"
#include "wizard/Step5Page.h"
#include "wizard/Wizard.h"

std::unique_ptr<CWizard> CreateRecoveryWizard()
{
    auto welcome = std::make_unique<CStep0Page>();
    auto device = std::make_unique<CStep1Page>();
    auto fileTypes = std::make_unique<CStep1_2Page>();
    auto scan = std::make_unique<CStep2Page>();
    auto destination = std::make_unique<CStep3Page>();
    auto save = std::make_unique<CStep4Page>();
    auto completion = std::make_unique<CStep5Page>();
    auto wizard = std::make_unique<CWizard>();

    // The frame takes the pages over (Qt's parent ownership) and deletes them with itself,
    // after it has stopped a task that still runs.
    wizard->AddPage(welcome.release());
    wizard->AddPage(device.release());
    wizard->AddPage(fileTypes.release());
    wizard->AddPage(scan.release());
    wizard->AddPage(destination.release());
    wizard->AddPage(save.release());
    wizard->AddPage(completion.release());
    return wizard;
}
