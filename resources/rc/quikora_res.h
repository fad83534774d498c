// Resource ids of the main program.
#pragma once
// String ids lie between 107 and 208 and menu command ids from 30001 on, so no command id here
// equals a string or resource id.
#define IDS_SAVE          107
#define IDS_CANCEL        108
#define IDR_PICKER_BAR    109
#define IDR_MAIN_MENU     204
#define IDM_HELP          205
#define IDM_ABOUT         206
#define IDS_OK            207
#define IDS_MENU          208
#define IDM_PICKER_SAVE   30001
#define IDM_PICKER_CANCEL 30002
#define IDM_OK            30003
#define IDM_MENU_DROPDOWN 30004
