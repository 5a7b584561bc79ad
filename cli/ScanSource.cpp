#include "cli/ScanSource.h"

#include "sources/Source.h"

bool OpenScanSource(const std::string& path, const std::string& as, ScanSource& source, std::string& error)
{
    SourceKind kind;
    if (!ParseSourceKind(as, kind)) {
        error = "--as must be auto, raw, fat, ntfs or exfat, not '" + as + "'";
        return false;
    }
    source.driver = OpenSource(path, kind, error, &source.notice);
    if (!source.driver)
        return false;
    source.devicePath = source.driver->m_strDevicePath;
    return true;
}
