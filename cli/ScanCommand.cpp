#include "cli/ScanCommand.h"

#include <algorithm>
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
#include "cli/UnreadableReport.h"
#include "engine/DirEntry.h"
#include "engine/Driver.h"
#include "engine/VolumeDriver.h"
#include "fat/FATDriver.h"
#include "platform/Interrupt.h"
#include "platform/PathText.h"
#include "platform/StopEvent.h"
#include "platform/UnreadableAreas.h"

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

bool Wanted(const CFSFile& file, bool deletedOnly)
{
    return !deletedOnly || file.GetOrigin() != FindOrigin::Existing;
}

// Files known by name first, then the carved finds, each in the order they were found.
std::vector<CFSFile*> CollectFinds(const CLogicalDriver& driver, bool deletedOnly)
{
    std::vector<CFSFile*> all;
    if (!driver.m_pRoot)
        return all;
    driver.m_pRoot->CollectFiles(all);
    std::vector<CFSFile*> finds;
    for (CFSFile* file : all)
        if (file->m_pParent != driver.m_pLostFiles && Wanted(*file, deletedOnly))
            finds.push_back(file);
    for (CFSFile* file : all)
        if (file->m_pParent == driver.m_pLostFiles && Wanted(*file, deletedOnly))
            finds.push_back(file);
    return finds;
}

// The finds a save takes: an overwritten file holds another file's bytes, so it is saved
// only when asked for by name of its status.
std::vector<CFSFile*> FindsToSave(const std::vector<CFSFile*>& finds, bool saveOverwritten)
{
    std::vector<CFSFile*> toSave;
    for (CFSFile* find : finds)
        if (saveOverwritten || find->GetOrigin() != FindOrigin::Overwritten)
            toSave.push_back(find);
    return toSave;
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

// The folder a file lies in ("." for a bare name).
std::string FolderOf(const std::string& path)
{
    const std::string folder = PathUtf8(Utf8Path(path).parent_path());
    return folder.empty() ? "." : folder;
}

std::vector<ByteRange> UnreadableAreasOf(const CLogicalDriver& driver)
{
    const CUnreadableAreas* areas = driver.UnreadableAreas();
    return areas ? areas->Areas() : std::vector<ByteRange>{};
}

// The areas as JSON: their count, bytes, and each as offset and length.
nlohmann::ordered_json UnreadableJson(const std::vector<ByteRange>& areas)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    uint64_t total = 0;
    for (const ByteRange& area : areas) {
        total += area.Length();
        list.push_back({{"offset", area.begin}, {"bytes", area.Length()}});
    }
    return {{"count", areas.size()}, {"bytes", total}, {"areas", std::move(list)}};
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

    // The map is written after the scan; its folder is checked now, and kept off the card.
    if (!options.mapFile.empty() && !PrepareSaveFolder(FolderOf(options.mapFile), source.devicePath, error)) {
        PrintError("--map: " + error);
        return EXIT_ERROR;
    }

    CLogicalDriver& driver = *source.driver;
    driver.m_typeSelection = selection;
    driver.m_bListOverwritten = options.showOverwritten || options.saveOverwritten;
    if (auto* fat = dynamic_cast<CFATDriver*>(&driver))
        fat->SetShortNameCodePage(options.codePage);
    const auto* volume = dynamic_cast<const CVolumeDriver*>(&driver);
    const uint64_t backupBootSector = volume ? volume->BootSectorSource() : 0;
    if (!source.notice.empty())
        std::fprintf(stderr, "%s\n", source.notice.c_str());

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
        if (backupBootSector != 0)
            std::fprintf(stderr, "The boot sector of %s cannot be read; the volume was opened from its backup copy "
                                 "in sector %llu.\n",
                         options.source.c_str(), static_cast<unsigned long long>(backupBootSector));
    }

    CScanSink sink(driver, status, [&](CFSFile& file) {
        if (options.json || !Wanted(file, options.deletedOnly))
            return;
        std::printf("%s\n", FindLine(file, file.GetOrigin() != FindOrigin::Carved || driver.m_nNamedFinds > 0).c_str());
        std::fflush(stdout);
    });
    uint32_t foundCount = 0;
    const bool completed = driver.Scan(&sink, foundCount, options.names);
    status.Clear();
    bool interrupted = StopRequested();
    const bool deviceLost = !completed && !interrupted && driver.DeviceLost();
    if (!completed && !interrupted && !deviceLost) {
        PrintError("not enough memory for the claimed-unit map of " + options.source);
        return EXIT_ERROR;
    }

    std::vector<CFSFile*> finds = CollectFinds(driver, options.deletedOnly);
    const double seconds = sink.SecondsSweeping();
    const uint64_t bytesScanned = sink.UnitsDone() * driver.m_nUnitBytes;
    if (deviceLost) {
        // Nothing can be read from it any more: the finds are listed, not saved.
        const std::string what = driver.DeviceStoppedAnswering()
                                     ? " stopped answering during the scan: every read fails from there on"
                                     : " was removed during the scan";
        PrintError(options.source + what + " (after " + std::to_string(sink.UnitsDone()) + " of " +
                   std::to_string(sink.UnitsTotal()) + " units); the " + std::to_string(finds.size()) +
                   " finds made until then are listed" + (saving ? ", but cannot be saved without it" : ""));
    }
    if (!options.json) {
        if (interrupted)
            std::fprintf(stderr, "snapmend-cli: interrupted after %llu of %llu units\n",
                         static_cast<unsigned long long>(sink.UnitsDone()),
                         static_cast<unsigned long long>(sink.UnitsTotal()));
        const size_t carved = size_t(std::count_if(finds.begin(), finds.end(), [](const CFSFile* file) {
            return file->GetOrigin() == FindOrigin::Carved;
        }));
        std::printf("%zu %s found in %.1f s (%s scanned, %.1f MB/s)", finds.size(),
                    finds.size() == 1 ? "file" : "files", seconds, ShortSize(double(bytesScanned)).c_str(),
                    seconds > 0 ? double(bytesScanned) / seconds / 1e6 : 0.0);
        if (finds.size() != carved)
            std::printf(": %zu by name, %zu carved", finds.size() - carved, carved);
        std::printf("\n");
        std::fflush(stdout);
    }

    if (!options.json) {
        size_t damaged = 0;
        for (CFSFile* find : finds)
            damaged += find->UnreadableBytes() != 0;
        if (damaged != 0) {
            std::printf("%zu %s unreadable sectors (saved whole, with zeros in their place):\n", damaged,
                        damaged == 1 ? "find has" : "finds have");
            for (CFSFile* find : finds)
                if (find->UnreadableBytes() != 0) {
                    // Files known by name by their path, as in the listing.
                    const std::string name = driver.m_nNamedFinds > 0 ? find->GetFolderBelowRoot() + find->GetName()
                                                                      : find->GetName();
                    std::printf("  %s: %s\n", name.c_str(), DamageText(find->UnreadableBytes()).c_str());
                }
        }
        const std::string summary = UnreadableSummary(UnreadableAreasOf(driver));
        if (!summary.empty())
            std::printf("The device has %s\n", summary.c_str());
        std::fflush(stdout);
    }

    SaveBatchResult batch;
    const std::vector<CFSFile*> toSave = FindsToSave(finds, options.saveOverwritten);
    if (saving && !toSave.empty() && !deviceLost) {
        // The interrupted scan's finds are still saved; a further Ctrl-C stops the saving.
        AcknowledgeInterrupt();
        batch = SaveFinds(toSave, options.saveFolder, options.overwrite, status);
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
            const size_t left = toSave.size() - saved - skipped - notAFile - failed;
            if (left)
                std::printf(", %zu not saved (%s)", left,
                            batch.writeRefused ? "the folder stopped taking files" : "stopped");
            if (finds.size() != toSave.size())
                std::printf(", %zu overwritten not saved (--save-overwritten saves them)", finds.size() - toSave.size());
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
        const std::string folder = WithFinalSeparator(options.saveFolder);
        const bool withFolders = SavesWithFolders(toSave);
        for (size_t i = 0, s = 0; i < finds.size(); ++i) {
            nlohmann::ordered_json item = FindJson(*finds[i]);
            const bool taken = s < toSave.size() && toSave[s] == finds[i];
            if (saving && taken) {
                item["saved"] = SaveOutcomeText(s < batch.outcomes.size() ? &batch.outcomes[s] : nullptr,
                                                finds[i]->m_nSize);
                item["saved_to"] = SavedFolder(*finds[i], folder, withFolders) + finds[i]->GetName();
            } else if (saving) {
                item["saved"] = SaveOutcomeText(nullptr, finds[i]->m_nSize);
                item["saved_to"] = nullptr;
            }
            s += taken;
            out["finds"].push_back(std::move(item));
        }
        if (saving)
            out["save_folder"] = options.saveFolder;
        if (backupBootSector != 0)
            out["boot_sector_from_backup"] = backupBootSector;
        out["unreadable"] = UnreadableJson(UnreadableAreasOf(driver));
        std::printf("%s\n", out.dump(2).c_str());
    }

    if (!options.mapFile.empty()) {
        const uint64_t deviceBytes = driver.m_hDevice ? driver.m_hDevice->Size() : 0;
        std::string mapError;
        if (!WriteDdrescueMap(options.mapFile,
                              DdrescueMap(UnreadableAreasOf(driver), deviceBytes, "snapmend-cli " SNAPMEND_VERSION_TEXT),
                              mapError)) {
            PrintError(mapError);
            return EXIT_ERROR;
        }
        if (!options.json)
            std::printf("Map of the unreadable areas written to %s\n", options.mapFile.c_str());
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
