// Battery and storage figures: the device shell's simulated battery (device key), else what the
// machine reports; the store is the device drive.
#include <ce/ce.h>
#include <ce/device.h>

#include "internal.h"

namespace ce {

static_assert(sizeof(SYSTEM_POWER_STATUS_EX) == 24, "the device's battery record is 24 bytes");

static BYTE ClampByte(DWORD v) { return v > 255 ? 255 : static_cast<BYTE>(v); }

BOOL GetSystemPowerStatusEx(SYSTEM_POWER_STATUS_EX* status, BOOL) {
    if (!status) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    SYSTEM_POWER_STATUS_EX s = {};
    s.BatteryLifeTime = BATTERY_LIFE_UNKNOWN;
    s.BatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
    s.BackupBatteryFlag = BATTERY_FLAG_UNKNOWN;
    s.BackupBatteryLifePercent = BATTERY_PERCENTAGE_UNKNOWN;
    s.BackupBatteryLifeTime = BATTERY_LIFE_UNKNOWN;
    s.BackupBatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;

    DWORD percent = 0;
    if (detail::ReadDeviceDword(device::kBatteryPercentValue, &percent)) {
        DWORD flag = BATTERY_FLAG_UNKNOWN, ac = AC_LINE_UNKNOWN;
        detail::ReadDeviceDword(device::kBatteryFlagValue, &flag);
        detail::ReadDeviceDword(device::kACLineValue, &ac);
        s.BatteryLifePercent = ClampByte(percent);
        s.BatteryFlag = ClampByte(flag);
        s.ACLineStatus = ClampByte(ac);
    } else {
        SYSTEM_POWER_STATUS host = {};
        if (!::GetSystemPowerStatus(&host)) return FALSE;
        s.ACLineStatus = host.ACLineStatus;
        s.BatteryFlag = host.BatteryFlag;
        s.BatteryLifePercent = host.BatteryLifePercent;
        s.BatteryLifeTime = host.BatteryLifeTime;
        s.BatteryFullLifeTime = host.BatteryFullLifeTime;
    }
    *status = s;
    return TRUE;
}

BOOL GetStoreInformation(STORE_INFORMATION* info) {
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ULARGE_INTEGER available, total, free;
    if (!GetDiskFreeSpaceExW(L"C:\\", &available, &total, &free)) {
        detail::Log(L"GetStoreInformation: no free-space figures for C: (error %lu)", GetLastError());
        return FALSE;
    }
    // The device's store is at most 4 GB. A bigger drive reads as a 4 GB store holding the real
    // used amount (capped at 4 GB), so that size minus free, which the programs show, stays true.
    const unsigned long long size = total.QuadPart > 0xFFFFFFFFull ? 0xFFFFFFFFull : total.QuadPart;
    unsigned long long used = total.QuadPart > free.QuadPart ? total.QuadPart - free.QuadPart : 0;
    if (used > size) used = size;
    info->dwStoreSize = static_cast<DWORD>(size);
    info->dwFreeSize = static_cast<DWORD>(size - used);
    return TRUE;
}

}  // namespace ce
