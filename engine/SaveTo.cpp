// Saving a find: settle the target name, ask before replacing, stream the content.
#include <filesystem>
#include <system_error>

#include "engine/DirEntry.h"
#include "engine/Localization.h"
#include "engine/OutputFile.h"
#include "engine/SaveFailure.h"
#include "engine/WindowSink.h"

namespace {

// Cut to at most `limit` characters (not bytes: a translated text with accents takes
// more bytes than characters), never inside a UTF-8 sequence.
std::string Truncated(std::string text, size_t limit)
{
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;   // a continuation byte of the character before
        if (characters == limit) {
            text.resize(i);
            break;
        }
        ++characters;
    }
    return text;
}

bool TargetExists(const std::filesystem::path& target)
{
    std::error_code error;
    // Any entry of that name counts, a dangling link included.
    return std::filesystem::exists(std::filesystem::symlink_status(target, error));
}

} // namespace

bool CFSFile::SaveTo(const std::string& path, bool pathIsComplete, IWindowSink* owner, bool* replaceAll)
{
    bool localReplaceAll = false;
    if (!replaceAll)
        replaceAll = &localReplaceAll;

    const std::string target = pathIsComplete ? path : path + m_strName;
    const std::string question = LoadLangString(
        "IDS_FILE_OVERWRITE",
        "This folder already contains a file called '%s' \nWould you like to replace the existing file?");

    if (!*replaceAll && TargetExists(target)) {
        if (!owner || !owner->IsWindow())
            return true;   // nobody to ask: the existing file stays
        const std::string text = Truncated(FormatLangText(question, {m_strName}), 259);
        const int answer = owner->MessageBox(text, MB_YESTOALLNO | MB_ICONEXCLAMATION);
        if (answer == IDNO)
            return true;
        if (answer == IDYESTOALL)
            *replaceAll = true;
    }

    CDiskFile file;
    std::string errorText;
    if (!file.Open(target, &errorText)) {
        errorText = Truncated(SaveFailureText(target, errorText), 511);
        if (!errorText.empty() && owner && owner->IsWindow())
            owner->MessageBox(errorText, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // A failed write raises CFileException, which leaves through here to the caller; the
    // file is then closed by its destructor and keeps what was written.
    const bool result = ReadContent(file, owner, replaceAll);
    file.Close();
    return result;
}
