/*
 * Fills the name into the pattern first and cuts afterwards, so a very long name pushes the
 * question's end out.
 */
#include "wizard/OverwriteQuestion.h"

#include "engine/Localization.h"

std::string OverwriteQuestion(const std::string& name)
{
    const std::string pattern = LoadLangString(
        "IDS_FILE_OVERWRITE",
        "This folder already contains a file called '%s' \nWould you like to replace the existing file?");
    return CutToCharacters(FormatLangText(pattern, {name}), 259);
}
