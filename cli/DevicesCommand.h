// snapmend-cli devices: the volumes and physical drives, as the device page shows them.
#pragma once

int RunDevices(bool json);
