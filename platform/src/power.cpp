// Battery figures: the device shell's simulated battery (device key), else what the machine
// reports.
#include <ce/ce.h>
#include <ce/device.h>

#include "internal.h"

namespace ce {

// The whole record is copied into the caller's buffer, so its size must match the device's 24-byte
// layout.
static_assert(sizeof(SYSTEM_POWER_STATUS_EX) == 24, "the device's battery record is 24 bytes");

// Values above 255 saturate instead of wrapping, so a stored 300 reads as 255.
static BYTE ClampByte(DWORD v) { return v > 255 ? 255 : static_cast<BYTE>(v); }

// The second argument is ignored; each call reads the figures afresh.
BOOL GetSystemPowerStatusEx(SYSTEM_POWER_STATUS_EX* status, BOOL) {
    if (!status) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The backup battery always reads unknown; the host path fills only the main battery's times.
    SYSTEM_POWER_STATUS_EX s = {};
    s.BatteryLifeTime = BATTERY_LIFE_UNKNOWN;
    s.BatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
    s.BackupBatteryFlag = BATTERY_FLAG_UNKNOWN;
    s.BackupBatteryLifePercent = BATTERY_PERCENTAGE_UNKNOWN;
    s.BackupBatteryLifeTime = BATTERY_LIFE_UNKNOWN;
    s.BackupBatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;

    // Read with the device key opened once: a battery meter asks every few seconds.
    const wchar_t* const names[] = {device::kBatteryPercentValue, device::kBatteryFlagValue, device::kACLineValue};
    // These defaults stand for any value the key lacks.
    DWORD values[] = {0, BATTERY_FLAG_UNKNOWN, AC_LINE_UNKNOWN};
    bool found[3] = {};
    detail::ReadDeviceDwords(names, values, found, 3);
    // Only the percent picks the source: with it present, a missing flag or AC value keeps its
    // unknown default.
    if (found[0]) {
        s.BatteryLifePercent = ClampByte(values[0]);
        s.BatteryFlag = ClampByte(values[1]);
        s.ACLineStatus = ClampByte(values[2]);
    } else {
        SYSTEM_POWER_STATUS host = {};
        // On failure the caller's status is left untouched.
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

}  // namespace ce
