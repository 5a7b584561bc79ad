#include "engine/SaveFailure.h"

#include "engine/Localization.h"

std::string SaveFailureText(const std::filesystem::path& target, const std::string& reason)
{
    const std::string pattern =
        LoadLangString("IDS_FILE_SAVE_FAILED", "The file '%s' could not be saved in the folder '%s':\n%s");
    return FormatLangText(pattern, {target.filename().string(), target.parent_path().string(), reason});
}
