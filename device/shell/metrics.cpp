// The device's system font and caption sizes at the screen's scale. Desktop Win32 draws captions,
// popup menus and message boxes with its own metrics, made for a 96-dpi desktop; the device draws
// them in its system font (Tahoma, 12 pixels on a QVGA screen) at the screen's scale, so a VGA
// screen has them twice as large. Set once at boot, before any program starts: every program
// reads the metrics when it starts.
#include "shell.h"

#include "device_state.h"

namespace shell {

namespace {

void SetFont(LOGFONTW& font, int scale, bool bold)
{
    font = LOGFONTW{};
    font.lfHeight = -12 * scale;
    font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    wcscpy(font.lfFaceName, L"Tahoma");
}

}  // namespace

int ScreenScale(const device::ScreenSize& screen)
{
    const int side = screen.width > screen.height ? screen.width : screen.height;
    return side >= 640 ? 2 : 1;
}

void ApplySystemMetrics(int scale)
{
    NONCLIENTMETRICSW m{};
    m.cbSize = sizeof(m);
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(m), &m, 0)) {
        device::DeviceLog(L"shell: cannot read the system metrics (error %lu)", GetLastError());
        return;
    }
    m.iCaptionWidth = m.iCaptionHeight = 18 * scale;
    m.iSmCaptionWidth = m.iSmCaptionHeight = 15 * scale;
    m.iMenuWidth = m.iMenuHeight = 18 * scale;
    SetFont(m.lfCaptionFont, scale, true);
    SetFont(m.lfSmCaptionFont, scale, true);
    SetFont(m.lfMenuFont, scale, false);
    SetFont(m.lfStatusFont, scale, false);
    SetFont(m.lfMessageFont, scale, false);
    if (!SystemParametersInfoW(SPI_SETNONCLIENTMETRICS, sizeof(m), &m, SPIF_UPDATEINIFILE))
        device::DeviceLog(L"shell: cannot set the system metrics (error %lu)", GetLastError());
}

}  // namespace shell
