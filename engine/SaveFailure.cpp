/*
 * Splits the UTF-8 target path into file name and parent folder, which fill the message pattern's
 * places ahead of the reason.
 */
#include "engine/SaveFailure.h"

#include "engine/Localization.h"
#include "platform/PathText.h"

std::string SaveFailureText(const std::string& target, const std::string& reason)
{
    const std::string pattern =
        LoadLangString("IDS_FILE_SAVE_FAILED", "The file '%s' could not be saved in the folder '%s':\n%s");
    const std::filesystem::path path = Utf8Path(target);
    return FormatLangText(pattern, {PathUtf8(path.filename()), PathUtf8(path.parent_path()), reason});
}
