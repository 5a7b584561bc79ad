// Drives the wizard's scan page over a card image (offscreen) and reports the time from
// the start of the scan to scan complete (the sweep has ended: Next and "Select all" are
// there), the time until the last thumbnail is in, the finds and the peak memory.
//
//   snapmend-scan-page-bench IMAGE
//
// With ONE_CORE set, every listed find's thumbnail is then made again on one thread, for
// the one-core decode time that the decoder threads share; with SCROLL set, the list is
// scrolled through a page at a time and the time of a page is reported.
#include "app/SnapmendApp.h"
#include "engine/DirEntry.h"
#include "display/TypeIcons.h"
#include "wizard/RecoveryWizard.h"
#include "wizard/Step1Page.h"
#include "wizard/Step1_2Page.h"
#include "wizard/Step2Page.h"
#include "wizard/ThumbListCtrl.h"
#include "wizard/Wizard.h"

#if __has_include("display/ThumbnailPool.h")
#include "display/ThumbnailPool.h"
#endif

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

bool ThumbnailsDone(CStep2Page* scan)
{
#if __has_include("display/ThumbnailPool.h")
    return scan->PendingThumbnails() == 0;
#else
    (void)scan;
    return true;   // made on the sweep: done with it
#endif
}

// Every listed find's thumbnail made again on this one thread, its content read from the
// (cached) image as a decoder thread reads it: the one-core decode time.
double OneCoreDecodeSeconds(CStep2Page* scan)
{
#if __has_include("display/ThumbnailPool.h")
    QElapsedTimer clock;
    clock.start();
    for (int row = 0; row < scan->FindCount(); ++row)
        if (auto* file = dynamic_cast<CFSFile*>(scan->Find(row)))
            (void)CThumbnailPool::Make(0, *file, nullptr);
    return clock.nsecsElapsed() / 1e9;
#else
    (void)scan;
    return 0;
#endif
}

// Scrolls the list from top to bottom a page at a time, painting each page as the
// screen would: the mean and the longest time of a page (with SCROLL set).
void ScrollThrough(CStep2Page* scan)
{
    QListView* list = scan->List();
    QScrollBar* bar = list->verticalScrollBar();
    double total = 0, longest = 0;
    int pages = 0;
    for (int value = 0;; value += bar->pageStep()) {
        QElapsedTimer clock;
        clock.start();
        bar->setValue(value);
        list->viewport()->repaint();
        QCoreApplication::processEvents();
        const double ms = clock.nsecsElapsed() / 1e6;
        total += ms;
        longest = std::max(longest, ms);
        ++pages;
        if (value >= bar->maximum())
            break;
    }
    std::printf(", scrolled %d pages: %.1f ms a page, longest %.1f ms", pages, total / pages, longest);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s IMAGE\n", argv[0]);
        return 2;
    }
    QApplication qt(argc, argv);
    CSnapmendApp app;
    PrepareTypeIcons();
    std::unique_ptr<CWizard> wizard = CreateRecoveryWizard();
    wizard->show();
    wizard->next();
    if (!wizard->DevicePage()->OpenImage(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    wizard->next();
    for (int row = 0; row < TYPE_ROW_COUNT; ++row)
        wizard->FileTypePage()->SetRowChecked(row, true);

    CStep2Page* scan = wizard->ScanPage();
    QElapsedTimer clock;
    clock.start();
    wizard->next();
    // Waiting, not spinning: a busy loop here would take a core from the decoders.
    while (!scan->m_bTaskDone)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    const double complete = clock.nsecsElapsed() / 1e9;
    while (!ThumbnailsDone(scan))
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    const double thumbnails = clock.nsecsElapsed() / 1e9;

    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("scan complete %.3f s, last thumbnail %.3f s, %d finds listed, peak memory %.1f MB", complete,
                thumbnails, scan->FindCount(), usage.ru_maxrss / 1024.0);
#if __has_include("display/ThumbnailPool.h")
    if (qEnvironmentVariableIsSet("ONE_CORE")) {
        const int threads = scan->Thumbnails()->ThreadCount();
        const double alone = OneCoreDecodeSeconds(scan);
        std::printf(", one-core decode %.3f s / %d decoder threads = %.3f s", alone, threads, alone / threads);
    }
#endif
    if (qEnvironmentVariableIsSet("SCROLL"))
        ScrollThrough(scan);
    std::printf("\n");
    wizard.reset();
    return 0;
}
