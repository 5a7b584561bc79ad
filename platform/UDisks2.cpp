#include "platform/UDisks2.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <variant>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

namespace {

constexpr const char* SERVICE = "org.freedesktop.UDisks2";
constexpr const char* ROOT_PATH = "/org/freedesktop/UDisks2";
constexpr const char* BLOCK = "org.freedesktop.UDisks2.Block";
constexpr const char* DRIVE = "org.freedesktop.UDisks2.Drive";
constexpr const char* PARTITION = "org.freedesktop.UDisks2.Partition";
constexpr const char* PARTITION_TABLE = "org.freedesktop.UDisks2.PartitionTable";
constexpr const char* FILESYSTEM = "org.freedesktop.UDisks2.Filesystem";
constexpr const char* LOOP = "org.freedesktop.UDisks2.Loop";

// udisks2 may first have to be started by the bus; a list never waits longer than this.
constexpr uint64_t LIST_TIMEOUT_USEC = 10'000'000;
// Opening may wait for a person to type the administrator password.
constexpr uint64_t OPEN_TIMEOUT_USEC = 20ull * 60 * 1'000'000;

struct BusDeleter {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using BusPtr = std::unique_ptr<sd_bus, BusDeleter>;

struct MessageDeleter {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using MessagePtr = std::unique_ptr<sd_bus_message, MessageDeleter>;

struct BusError {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    ~BusError() { sd_bus_error_free(&error); }
    std::string Name() const { return error.name ? error.name : ""; }
    std::string Text(int r) const { return error.message ? error.message : std::strerror(-r); }
};

void SetError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

BusPtr ConnectSystemBus(std::string* error)
{
    sd_bus* bus = nullptr;
    const int r = sd_bus_open_system(&bus);
    if (r < 0) {
        SetError(error, std::string("no system bus: ") + std::strerror(-r));
        return nullptr;
    }
    return BusPtr(bus);
}

// The property values the inventory reads; anything else is skipped.
using Value = std::variant<std::monostate, std::string, bool, uint64_t, std::vector<std::string>>;
using Properties = std::map<std::string, Value>;
using Interfaces = std::map<std::string, Properties>;
using Objects = std::map<std::string, Interfaces>;

// A D-Bus byte string ("ay") as udisks2 sends paths: NUL-terminated.
std::string ByteString(const void* data, size_t size)
{
    std::string text(static_cast<const char*>(data), size);
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

// Reads one variant ("v") into value.
int ReadVariant(sd_bus_message* m, Value& value)
{
    char type = 0;
    const char* contents = nullptr;
    int r = sd_bus_message_peek_type(m, &type, &contents);
    if (r < 0)
        return r;
    const std::string signature = contents ? contents : "";
    if (signature == "s" || signature == "o" || signature == "b" || signature == "t" || signature == "u") {
        r = sd_bus_message_enter_container(m, 'v', contents);
        if (r < 0)
            return r;
        if (signature == "s" || signature == "o") {
            const char* text = nullptr;
            r = sd_bus_message_read_basic(m, signature[0], &text);
            value = std::string(text ? text : "");
        } else if (signature == "b") {
            int flag = 0;
            r = sd_bus_message_read_basic(m, 'b', &flag);
            value = flag != 0;
        } else if (signature == "t") {
            uint64_t number = 0;
            r = sd_bus_message_read_basic(m, 't', &number);
            value = number;
        } else {
            uint32_t number = 0;
            r = sd_bus_message_read_basic(m, 'u', &number);
            value = uint64_t(number);
        }
        if (r < 0)
            return r;
        return sd_bus_message_exit_container(m);
    }
    if (signature == "ay" || signature == "aay") {
        r = sd_bus_message_enter_container(m, 'v', contents);
        if (r < 0)
            return r;
        const void* data = nullptr;
        size_t size = 0;
        if (signature == "ay") {
            r = sd_bus_message_read_array(m, 'y', &data, &size);
            if (r < 0)
                return r;
            value = ByteString(data, size);
        } else {
            std::vector<std::string> list;
            r = sd_bus_message_enter_container(m, 'a', "ay");
            if (r < 0)
                return r;
            while ((r = sd_bus_message_read_array(m, 'y', &data, &size)) > 0)
                list.push_back(ByteString(data, size));
            if (r < 0)
                return r;
            r = sd_bus_message_exit_container(m);
            if (r < 0)
                return r;
            value = std::move(list);
        }
        return sd_bus_message_exit_container(m);
    }
    return sd_bus_message_skip(m, "v");
}

// Reads a dictionary whose entries have the signature `entry` (key first, of type
// keyType): the key here, its value by readValue(key).
template <class ReadValue>
int ReadDictionary(sd_bus_message* m, char keyType, const char* entry, ReadValue readValue)
{
    const std::string array = std::string("{") + entry + "}";
    int r = sd_bus_message_enter_container(m, 'a', array.c_str());
    if (r < 0)
        return r;
    while ((r = sd_bus_message_enter_container(m, 'e', entry)) > 0) {
        const char* key = nullptr;
        if ((r = sd_bus_message_read_basic(m, keyType, &key)) < 0)
            return r;
        if ((r = readValue(std::string(key ? key : ""))) < 0)
            return r;
        if ((r = sd_bus_message_exit_container(m)) < 0)
            return r;
    }
    if (r < 0)
        return r;
    return sd_bus_message_exit_container(m);
}

// a{oa{sa{sv}}}: every object with its interfaces and their properties.
int ReadObjects(sd_bus_message* m, Objects& objects)
{
    return ReadDictionary(m, 'o', "oa{sa{sv}}", [&](const std::string& path) {
        return ReadDictionary(m, 's', "sa{sv}", [&](const std::string& iface) {
            Properties& properties = objects[path][iface];
            return ReadDictionary(m, 's', "sv", [&](const std::string& name) {
                Value value;
                const int r = ReadVariant(m, value);
                if (r >= 0 && !std::holds_alternative<std::monostate>(value))
                    properties[name] = std::move(value);
                return r;
            });
        });
    });
}

// GetManagedObjects: every object udisks2 has.
bool GetManagedObjects(sd_bus* bus, Objects& objects, std::string* error)
{
    sd_bus_message* raw = nullptr;
    int r = sd_bus_message_new_method_call(bus, &raw, SERVICE, ROOT_PATH, "org.freedesktop.DBus.ObjectManager",
                                           "GetManagedObjects");
    MessagePtr call(raw);
    if (r < 0) {
        SetError(error, std::string("cannot ask udisks2: ") + std::strerror(-r));
        return false;
    }
    BusError failure;
    sd_bus_message* rawReply = nullptr;
    r = sd_bus_call(bus, call.get(), LIST_TIMEOUT_USEC, &failure.error, &rawReply);
    MessagePtr reply(rawReply);
    if (r < 0) {
        SetError(error, "udisks2 does not answer: " + failure.Text(r));
        return false;
    }
    if ((r = ReadObjects(reply.get(), objects)) < 0) {
        SetError(error, std::string("udisks2's answer cannot be read: ") + std::strerror(-r));
        return false;
    }
    return true;
}

template <class T>
T Get(const Properties& properties, const char* name, T fallback = T())
{
    auto it = properties.find(name);
    if (it == properties.end())
        return fallback;
    if (const T* value = std::get_if<T>(&it->second))
        return *value;
    return fallback;
}

// An object path that stands for "none".
std::string ObjectOrEmpty(const std::string& path)
{
    return path == "/" ? std::string() : path;
}

void FillInventory(const Objects& objects, StorageInventory& out)
{
    out = {};
    for (const auto& [path, interfaces] : objects) {
        if (auto drive = interfaces.find(DRIVE); drive != interfaces.end()) {
            const Properties& p = drive->second;
            StorageDrive d;
            d.id = path;
            d.model = Get<std::string>(p, "Model");
            d.vendor = Get<std::string>(p, "Vendor");
            d.connectionBus = Get<std::string>(p, "ConnectionBus");
            d.removable = Get<bool>(p, "Removable") || Get<bool>(p, "MediaRemovable");
            d.mediaAvailable = Get<bool>(p, "MediaAvailable", true);
            d.size = Get<uint64_t>(p, "Size");
            out.drives.push_back(std::move(d));
        }
        auto block = interfaces.find(BLOCK);
        if (block == interfaces.end())
            continue;
        const Properties& p = block->second;
        StorageBlock b;
        b.id = path;
        b.devicePath = Get<std::string>(p, "PreferredDevice");
        if (b.devicePath.empty())
            b.devicePath = Get<std::string>(p, "Device");
        b.deviceNumber = Get<uint64_t>(p, "DeviceNumber");
        b.driveId = ObjectOrEmpty(Get<std::string>(p, "Drive"));
        b.size = Get<uint64_t>(p, "Size");
        if (Get<std::string>(p, "IdUsage") == "filesystem")
            b.fsType = Get<std::string>(p, "IdType");
        b.fsLabel = Get<std::string>(p, "IdLabel");
        b.fsVersion = Get<std::string>(p, "IdVersion");
        b.hintSystem = Get<bool>(p, "HintSystem");
        b.hintIgnore = Get<bool>(p, "HintIgnore");
        if (auto partition = interfaces.find(PARTITION); partition != interfaces.end()) {
            b.isPartition = true;
            b.partitionTableId = ObjectOrEmpty(Get<std::string>(partition->second, "Table"));
        }
        b.hasPartitionTable = interfaces.count(PARTITION_TABLE) != 0;
        if (auto filesystem = interfaces.find(FILESYSTEM); filesystem != interfaces.end())
            b.mountPoints = Get<std::vector<std::string>>(filesystem->second, "MountPoints");
        if (auto loop = interfaces.find(LOOP); loop != interfaces.end()) {
            b.isLoop = true;
            b.loopSetupByUid = static_cast<uint32_t>(Get<uint64_t>(loop->second, "SetupByUID"));
            b.loopBackingFile = Get<std::string>(loop->second, "BackingFile");
        }
        out.blocks.push_back(std::move(b));
    }
}

UDisks2Outcome OutcomeOf(const std::string& errorName, const std::string& message)
{
    if (errorName == "org.freedesktop.UDisks2.Error.NotAuthorized" ||
        errorName == "org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain")
        return UDisks2Outcome::NotAuthorized;
    if (errorName == "org.freedesktop.UDisks2.Error.NotAuthorizedDismissed")
        return UDisks2Outcome::Dismissed;
    if (errorName == "org.freedesktop.DBus.Error.ServiceUnknown" ||
        errorName == "org.freedesktop.DBus.Error.NameHasNoOwner" ||
        errorName == "org.freedesktop.DBus.Error.UnknownObject" ||
        errorName == "org.freedesktop.DBus.Error.UnknownMethod" || errorName.rfind("org.freedesktop.DBus.Error.Spawn", 0) == 0)
        return UDisks2Outcome::Unavailable;
    // udisks2 opens the device exclusively (O_EXCL): a mounted one answers "busy".
    if (message.find(std::strerror(EBUSY)) != std::string::npos)
        return UDisks2Outcome::Busy;
    return UDisks2Outcome::Failed;
}

// A watched signal arrived; changed points to the watch's flag.
int OnWatchedSignal(sd_bus_message* message, void* changed, sd_bus_error*)
{
    if (sd_bus_message_is_signal(message, "org.freedesktop.DBus.Properties", "PropertiesChanged")) {
        // Only what the lists show; udisks2's jobs report their progress here too.
        const char* iface = nullptr;
        if (sd_bus_message_read_basic(message, 's', &iface) < 0 || !iface)
            return 0;
        const std::string name = iface;
        if (name != BLOCK && name != DRIVE && name != FILESYSTEM && name != LOOP && name != PARTITION &&
            name != PARTITION_TABLE)
            return 0;
    }
    *static_cast<bool*>(changed) = true;
    return 0;
}

} // namespace

bool CUDisks2Backend::Inventory(StorageInventory& out, std::string* error)
{
    BusPtr bus = ConnectSystemBus(error);
    if (!bus)
        return false;
    Objects objects;
    if (!GetManagedObjects(bus.get(), objects, error))
        return false;
    FillInventory(objects, out);
    return true;
}

int UDisks2OpenForBackup(const std::string& devicePath, UDisks2Outcome& outcome, std::string& reason)
{
    outcome = UDisks2Outcome::Unavailable;
    struct stat info {};
    if (::stat(devicePath.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) {
        reason = "not a block device";
        return -1;
    }
    BusPtr bus = ConnectSystemBus(&reason);
    if (!bus)
        return -1;
    Objects objects;
    if (!GetManagedObjects(bus.get(), objects, &reason))
        return -1;
    StorageInventory inventory;
    FillInventory(objects, inventory);
    const StorageBlock* block = nullptr;
    for (const StorageBlock& candidate : inventory.blocks)
        if (candidate.deviceNumber == static_cast<uint64_t>(info.st_rdev))
            block = &candidate;
    if (!block) {
        reason = "udisks2 does not know this device";
        return -1;
    }

    sd_bus_message* raw = nullptr;
    int r = sd_bus_message_new_method_call(bus.get(), &raw, SERVICE, block->id.c_str(), BLOCK, "OpenForBackup");
    MessagePtr call(raw);
    // Polkit may ask for the password (its agent shows the prompt): the caller says so
    // both in the options and in the message header.
    if (r >= 0)
        r = sd_bus_message_append(call.get(), "a{sv}", 1, "auth.no_user_interaction", "b", 0);
    if (r >= 0)
        r = sd_bus_message_set_allow_interactive_authorization(call.get(), 1);
    if (r < 0) {
        outcome = UDisks2Outcome::Failed;
        reason = std::string("cannot ask udisks2: ") + std::strerror(-r);
        return -1;
    }
    BusError failure;
    sd_bus_message* rawReply = nullptr;
    r = sd_bus_call(bus.get(), call.get(), OPEN_TIMEOUT_USEC, &failure.error, &rawReply);
    MessagePtr reply(rawReply);
    if (r < 0) {
        reason = failure.Text(r);
        outcome = OutcomeOf(failure.Name(), reason);
        return -1;
    }
    int fd = -1;
    r = sd_bus_message_read_basic(reply.get(), 'h', &fd);
    // The descriptor belongs to the reply: keep a copy of our own.
    const int own = r > 0 && fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 3) : -1;
    if (own < 0) {
        outcome = UDisks2Outcome::Failed;
        reason = "udisks2 handed over no usable descriptor";
        return -1;
    }
    outcome = UDisks2Outcome::Done;
    return own;
}

// ---------------------------------------------------------------------------------------
// CUDisks2Watch

CUDisks2Watch::~CUDisks2Watch()
{
    Stop();
}

void CUDisks2Watch::Stop()
{
    if (m_pBus)
        sd_bus_flush_close_unref(m_pBus);
    m_pBus = nullptr;
}

bool CUDisks2Watch::Start(std::string* error)
{
    Stop();
    BusPtr bus = ConnectSystemBus(error);
    if (!bus)
        return false;
    const std::string udisks = std::string("type='signal',sender='") + SERVICE + "'";
    const std::string rules[] = {
        udisks + ",interface='org.freedesktop.DBus.ObjectManager',path='" + ROOT_PATH + "'",
        udisks + ",interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',path_namespace='" +
            ROOT_PATH + "'",
        std::string("type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                    "member='NameOwnerChanged',arg0='") + SERVICE + "'",
    };
    for (const std::string& rule : rules) {
        // Floating match slots: they live as long as the connection.
        const int r = sd_bus_add_match(bus.get(), nullptr, rule.c_str(), OnWatchedSignal, &m_bChanged);
        if (r < 0) {
            SetError(error, std::string("cannot watch udisks2: ") + std::strerror(-r));
            return false;
        }
    }
    m_pBus = bus.release();
    // Signals that came in while the subscriptions were made wait in the queue: take
    // them now, since the descriptor will not show them.
    TakeChanges();
    m_bChanged = false;
    return true;
}

int CUDisks2Watch::Fd() const
{
    return m_pBus ? sd_bus_get_fd(m_pBus) : -1;
}

bool CUDisks2Watch::TakeChanges()
{
    if (!m_pBus)
        return false;
    int r = 0;
    while ((r = sd_bus_process(m_pBus, nullptr)) > 0) {
    }
    if (r < 0) {
        // The bus went away: whatever the lists showed may be stale.
        Stop();
        m_bChanged = true;
    }
    const bool changed = m_bChanged;
    m_bChanged = false;
    return changed;
}
