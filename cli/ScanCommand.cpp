#include "cli/ScanCommand.h"

#include <cstdio>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/ExitCodes.h"
#include "cli/FindReport.h"
#include "cli/SaveFolder.h"
#include "cli/ScanProgress.h"
#include "cli/ScanSource.h"
#include "cli/StatusLine.h"
#include "cli/TypeList.h"
#include "engine/DirEntry.h"
#include "engine/Driver.h"
#include "platform/Interrupt.h"
#include "platform/PathText.h"
#include "platform/StopEvent.h"

namespace {

void PrintError(const std::string& text)
{
    std::fprintf(stderr, "snapmend-cli: error: %s\n", text.c_str());
}

std::string SelectionText(const CTypeSelection& selection)
{
    std::string names;
    int count = 0;
    for (int row = 0; row < TYPE_ROW_COUNT; ++row) {
        if (!selection.Row(row))
            continue;
        names += (names.empty() ? "" : ",") + std::string(RowOptionName(row));
        ++count;
    }
    if (count == TYPE_ROW_COUNT)
        return "all types";
    return names.empty() ? "no types" : names;
}

std::vector<CFSFile*> CollectFinds(const CLogicalDriver& driver)
{
    std::vector<CFSFile*> finds;
    if (!driver.m_pLostFiles)
        return finds;
    for (size_t i = 0; i < driver.m_pLostFiles->ChildCount(); ++i)
        if (auto* file = dynamic_cast<CFSFile*>(driver.m_pLostFiles->Child(i)))
            finds.push_back(file);
    return finds;
}

// Saves every find into the folder with one batch. A Ctrl-C stops it, and so does a
// folder that refuses bytes (a full disk refuses the next file as well).
SaveBatchResult SaveFinds(const std::vector<CFSFile*>& finds, const std::string& folder, OverwritePolicy policy,
                          CStatusLine& status)
{
    CSaveSink sink(policy, status);
    SaveBatchResult batch = SaveBatch(finds, WithFinalSeparator(folder), policy == OverwritePolicy::Replace, &sink);
    status.Clear();
    return batch;
}

} // namespace

int RunScan(const ScanOptions& options)
{
    CTypeSelection selection;
    std::string error;
    if (!ParseTypeList(options.types, selection, error)) {
        PrintError(error);
        return EXIT_USAGE;
    }

    ScanSource source;
    if (!OpenScanSource(options.source, options.as, source, error)) {
        PrintError(error);
        return EXIT_ERROR;
    }
    const bool saving = !options.saveFolder.empty();
    if (saving && !PrepareSaveFolder(options.saveFolder, source.devicePath, error)) {
        PrintError(error);
        return EXIT_ERROR;
    }

    CLogicalDriver& driver = *source.driver;
    driver.m_typeSelection = selection;

    auto stopEvent = std::make_shared<CStopEvent>();
    g_hStopEvent.Reset(stopEvent);
    InstallInterruptHandler(stopEvent, "\nsnapmend-cli: stopping (press Ctrl-C again to quit at once)\n");

    CStatusLine status;
    if (!options.json) {
        std::fprintf(stderr, "Scanning %s (%s): units %u to %u of %u bytes, %s; looking for %s\n",
                     options.source.c_str(), driver.GetFileSystemName().c_str(), driver.m_nFirstUnit,
                     driver.m_nLastUnit, driver.m_nUnitBytes,
                     ShortSize(double(driver.m_nUnitCount) * driver.m_nUnitBytes).c_str(),
                     SelectionText(selection).c_str());
    }

    CScanSink sink(driver, status, [&](CFSFile& file) {
        if (options.json)
            return;
        std::printf("%s\n", FindLine(file).c_str());
        std::fflush(stdout);
    });
    uint32_t foundCount = 0;
    const bool completed = driver.SweepUnits(&sink, foundCount);
    status.Clear();
    bool interrupted = StopRequested();
    const bool deviceLost = !completed && !interrupted && driver.DeviceLost();
    if (!completed && !interrupted && !deviceLost) {
        PrintError("not enough memory for the claimed-unit map of " + options.source);
        return EXIT_ERROR;
    }

    std::vector<CFSFile*> finds = CollectFinds(driver);
    const double seconds = sink.SecondsSweeping();
    const uint64_t bytesScanned = sink.UnitsDone() * driver.m_nUnitBytes;
    if (deviceLost) {
        // Nothing can be read from it any more: the finds are listed, not saved.
        PrintError(options.source + " was removed during the scan (after " + std::to_string(sink.UnitsDone()) + " of " +
                   std::to_string(sink.UnitsTotal()) + " units); the " + std::to_string(finds.size()) +
                   " finds made until then are listed" + (saving ? ", but cannot be saved without it" : ""));
    }
    if (!options.json) {
        if (interrupted)
            std::fprintf(stderr, "snapmend-cli: interrupted after %llu of %llu units\n",
                         static_cast<unsigned long long>(sink.UnitsDone()),
                         static_cast<unsigned long long>(sink.UnitsTotal()));
        std::printf("%zu %s found in %.1f s (%s scanned, %.1f MB/s)\n", finds.size(),
                    finds.size() == 1 ? "file" : "files", seconds, ShortSize(double(bytesScanned)).c_str(),
                    seconds > 0 ? double(bytesScanned) / seconds / 1e6 : 0.0);
        std::fflush(stdout);
    }

    SaveBatchResult batch;
    if (saving && !finds.empty() && !deviceLost) {
        // The interrupted scan's finds are still saved; a further Ctrl-C stops the saving.
        AcknowledgeInterrupt();
        batch = SaveFinds(finds, options.saveFolder, options.overwrite, status);
        interrupted = interrupted || StopRequested();
        if (!options.json) {
            const size_t saved = batch.Count(SaveResult::Saved);
            const size_t skipped = batch.Count(SaveReason::KeptExisting);
            const size_t notAFile = batch.Count(SaveReason::NameNotAFile);
            const size_t failed = batch.Count(SaveResult::Failed);
            std::printf("%zu %s saved to %s", saved, saved == 1 ? "file" : "files", options.saveFolder.c_str());
            if (skipped)
                std::printf(", %zu skipped (already there)", skipped);
            if (notAFile)
                std::printf(", %zu skipped (a link, folder or special file has the name)", notAFile);
            if (failed)
                std::printf(", %zu failed", failed);
            const size_t left = finds.size() - saved - skipped - notAFile - failed;
            if (left)
                std::printf(", %zu not saved (%s)", left,
                            batch.writeRefused ? "the folder stopped taking files" : "stopped");
            std::printf("\n");
        }
    }

    if (options.json) {
        nlohmann::ordered_json out = SourceJson(options.source, driver);
        out["types"] = SelectionText(selection);
        out["completed"] = completed;
        out["interrupted"] = interrupted;
        out["device_lost"] = deviceLost;
        out["units_scanned"] = sink.UnitsDone();
        out["seconds"] = seconds;
        out["finds"] = nlohmann::ordered_json::array();
        for (size_t i = 0; i < finds.size(); ++i) {
            nlohmann::ordered_json item = FindJson(*finds[i]);
            if (saving) {
                item["saved"] = SaveOutcomeText(i < batch.outcomes.size() ? &batch.outcomes[i] : nullptr,
                                                finds[i]->m_nSize);
                item["path"] = WithFinalSeparator(options.saveFolder) + finds[i]->GetName();
            }
            out["finds"].push_back(std::move(item));
        }
        if (saving)
            out["save_folder"] = options.saveFolder;
        std::printf("%s\n", out.dump(2).c_str());
    }

    g_hStopEvent.Reset();
    if (interrupted)
        return EXIT_INTERRUPTED;
    // A find that could not be saved, whatever held its name, needs the user's attention;
    // so does a scan that lost its device.
    if (deviceLost || batch.Count(SaveResult::Failed) || batch.Count(SaveReason::NameNotAFile))
        return EXIT_ERROR;
    return EXIT_DONE;
}
