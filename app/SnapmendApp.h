// The application object: where the program lives, the two settings, and the device
// lists that the device page offers (volumes, whole drives, and disk images the user
// added). Exactly one exists while the program runs; pages reach it through
// CSnapmendApp::Instance(), which is null in tests that build pages alone.
#pragma once

#include "sources/DeviceLists.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <string>

class QWidget;

class CSnapmendApp {
public:
    CSnapmendApp();
    ~CSnapmendApp();
    CSnapmendApp(const CSnapmendApp&) = delete;
    CSnapmendApp& operator=(const CSnapmendApp&) = delete;

    static CSnapmendApp* Instance() { return s_pInstance; }

    // The start-up sequence; returns when the wizard has closed. Always false: the
    // program ends afterwards. (Defined with the program, which knows the wizard.)
    bool InitInstance();
    // Deletes the shell-thumbnail temporary files reserved at start-up; the exit code.
    int ExitInstance();

    // Settings: the copies read at start-up; SetAutoUpdate also writes the setting.
    int m_nAutoUpdate = 0;
    int m_nLanguage = -1;
    void LoadSettings();
    void SetAutoUpdate(int value);

    // The device lists, in the order the device page shows them.
    DriverList m_volumes;
    DriverList m_physicalDrives;
    DriverList m_diskImages;   // one driver per image the user added
    QStringList m_imagePaths;  // reopened by every refresh

    // Empties and fills both lists (old driver objects are destroyed), then reopens the
    // disk images the user added.
    void RefreshDriverLists();
    // Where the lists came from: "udisks2", "linux" (the kernel's lists), or empty before
    // the first enumeration.
    std::string m_strListedBy;

    // Puts the opened driver in the place of a listed (deferred) one, which is destroyed;
    // the new driver keeps its drive index. Returns it, or null (and destroys nothing)
    // when `listed` is not in the lists.
    CLogicalDriver* ReplaceListedDriver(const CLogicalDriver* listed, std::unique_ptr<CLogicalDriver> opened);

    // Disk images named on the command line (`snapmend IMAGE...`), added as "Add Disk
    // Image..." adds them once the wizard is on screen.
    QStringList m_startImages;

    // Opens an image file as a FAT or NTFS volume (by its boot sector) or as a whole
    // drive, and adds it to the disk-image list. False with a reason when it cannot.
    bool AddDiskImage(const QString& path, QString* error);

    QString m_strModulePath;   // the running program file
    QWidget* m_pMainWnd = nullptr;

private:
    static CSnapmendApp* s_pInstance;
};

// Process-wide values set once at start-up and read-only afterwards.
struct ProcessValues {
    QString tempDirectory;   // the system's temporary folder, ending in a separator
    int osMajor = 0;         // the kernel's major and minor version on Linux
    int osMinor = 0;
};
const ProcessValues& GetProcessValues();
// False when no temporary folder can be determined (the program then ends silently).
bool InitProcessValues();
