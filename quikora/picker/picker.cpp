// Program picker. The tasks page's add button already calls it; the folder tree comes with the
// picker work.
#include "picker.h"

bool PickFile(HINSTANCE, HWND, const wchar_t*, const wchar_t*, const wchar_t*, wchar_t* selectedPath,
              wchar_t* typedName)
{
    // Not built yet: no picker shows and nothing is chosen.
    if (selectedPath)
        selectedPath[0] = L'\0';
    if (typedName)
        typedName[0] = L'\0';
    return false;
}
