// Pen and key input as window messages. A real tap on the device reaches the window under the
// pen; here the messages go straight to that window, so nothing depends on focus, on the pointer
// position or on which program is in front.
//
// Messages are sent without blocking (SendMessageCallback) and then waited for, because handling
// one may never return while the test waits: a tap on a button that opens a message box stays
// inside the box's modal loop until the test answers it. A WM_NULL probe sent after the messages
// tells the two cases apart: when the probe has been handled but the last message has not, the
// receiver is pumping messages in a nested loop, and everything the tap could do before the user
// acts again has happened.
//
// Posted pen messages are for code that reads the pen from its queue (a gesture loop): they are
// handled in queue order after whatever the receiver has pending, which no reply can report.
#include "uidriver.h"

#include <atomic>
#include <mutex>
#include <unordered_set>

namespace uidriver {

namespace {

struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Replies arrive on the sending thread while it pumps messages; a wait that gives up leaves its
// tickets abandoned, so late replies are dropped instead of piling up.
std::mutex gRepliesLock;
std::unordered_set<ULONG_PTR> gReplies;
std::unordered_set<ULONG_PTR> gAbandoned;
std::atomic<ULONG_PTR> gNextTicket{1};

VOID CALLBACK OnReply(HWND, UINT, ULONG_PTR ticket, LRESULT) {
    std::lock_guard<std::mutex> lock(gRepliesLock);
    if (gAbandoned.erase(ticket) == 0) gReplies.insert(ticket);
}

bool HasReply(ULONG_PTR ticket) {
    std::lock_guard<std::mutex> lock(gRepliesLock);
    return gReplies.count(ticket) != 0;
}

// Done with a ticket: its reply is dropped now, or when it comes.
void Forget(ULONG_PTR ticket) {
    std::lock_guard<std::mutex> lock(gRepliesLock);
    if (gReplies.erase(ticket) == 0) gAbandoned.insert(ticket);
}

bool SendAsync(HWND target, const Message& m, std::vector<ULONG_PTR>& tickets) {
    const ULONG_PTR ticket = gNextTicket.fetch_add(1);
    if (!SendMessageCallbackW(target, m.message, m.wParam, m.lParam, OnReply, ticket)) return false;
    tickets.push_back(ticket);
    return true;
}

bool Deliver(HWND target, std::initializer_list<Message> messages, DWORD limitMs,
             Delivery delivery = Delivery::Sent) {
    std::vector<ULONG_PTR> tickets;
    bool sent = IsWindow(target);
    for (const Message& m : messages) {
        if (!sent) break;
        if (delivery == Delivery::Posted) {
            sent = PostMessageW(target, m.message, m.wParam, m.lParam) != FALSE;
        } else {
            sent = SendAsync(target, m, tickets);
        }
    }
    // Posted messages leave nothing to wait for but the probe: the receiver is alive and pumping.
    if (sent && delivery == Delivery::Posted) tickets.push_back(0);
    bool delivered = false;
    if (sent) {
        const size_t lastIndex = tickets.size() - 1;  // a 0 placeholder when posted
        // A handler may destroy its own window (a tap on a close button): then the probe cannot
        // be sent, and the window being gone is the answer.
        if (!SendAsync(target, Message{WM_NULL, 0, 0}, tickets)) {
            delivered = !IsWindow(target);
        } else {
            const ULONG_PTR last = tickets[lastIndex], probe = tickets.back();
            delivered = WaitUntil(
                [&] {
                    return (last != 0 && HasReply(last)) || HasReply(probe) || !IsWindow(target);
                },
                limitMs, 1);
        }
    }
    for (ULONG_PTR ticket : tickets) {
        if (ticket != 0) Forget(ticket);
    }
    return delivered;
}

LPARAM PointLParam(POINT p) { return MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)); }

// Group boxes answer HTTRANSPARENT: a tap inside one belongs to the control beneath it.
bool IsHitTransparent(HWND window, POINT screenPoint) {
    DWORD_PTR hit = 0;
    if (!SendMessageTimeoutW(window, WM_NCHITTEST, 0, PointLParam(screenPoint),
                             SMTO_ABORTIFHUNG, 1000, &hit))
        return false;
    return static_cast<LRESULT>(hit) == HTTRANSPARENT;
}

// The child of parent that a pen at screenPoint touches, like WindowFromPoint does it: topmost
// first, skipping hidden and disabled children and those transparent to hits.
HWND ChildUnder(HWND parent, POINT screenPoint) {
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child) || !IsWindowEnabled(child)) continue;
        RECT rect;
        if (!GetWindowRect(child, &rect) || !PtInRect(&rect, screenPoint)) continue;
        if (IsHitTransparent(child, screenPoint)) continue;
        return child;
    }
    return nullptr;
}

}  // namespace

PenTarget FindPenTarget(HWND window, POINT clientPoint) {
    if (!IsWindow(window)) return {};
    POINT screen = clientPoint;
    ClientToScreen(window, &screen);
    HWND target = window;
    while (HWND child = ChildUnder(target, screen)) target = child;
    POINT local = screen;
    ScreenToClient(target, &local);
    return PenTarget{target, local};
}

bool Tap(HWND window, POINT clientPoint, DWORD limitMs, Delivery delivery) {
    const PenTarget target = FindPenTarget(window, clientPoint);
    if (target.window == nullptr) return false;
    const LPARAM where = PointLParam(target.point);
    return Deliver(target.window, {{WM_LBUTTONDOWN, MK_LBUTTON, where}, {WM_LBUTTONUP, 0, where}},
                   limitMs, delivery);
}

PenHold PenDown(HWND window, POINT clientPoint, DWORD limitMs, Delivery delivery) {
    const PenTarget target = FindPenTarget(window, clientPoint);
    if (target.window == nullptr) return {};
    const bool down = Deliver(target.window,
                              {{WM_LBUTTONDOWN, MK_LBUTTON, PointLParam(target.point)}}, limitMs,
                              delivery);
    return PenHold(target, delivery, down);
}

PenHold::PenHold(PenHold&& other) noexcept
    : target_(other.target_), delivery_(other.delivery_), down_(other.down_) {
    other.down_ = false;
}

PenHold& PenHold::operator=(PenHold&& other) noexcept {
    if (this != &other) {
        if (down_) Release();
        target_ = other.target_;
        delivery_ = other.delivery_;
        down_ = other.down_;
        other.down_ = false;
    }
    return *this;
}

PenHold::~PenHold() {
    if (down_) Release();
}

bool PenHold::Move(POINT targetClientPoint, DWORD limitMs) {
    if (!down_) return false;
    target_.point = targetClientPoint;
    return Deliver(target_.window, {{WM_MOUSEMOVE, MK_LBUTTON, PointLParam(target_.point)}},
                   limitMs, delivery_);
}

bool PenHold::Release(DWORD limitMs) {
    if (!down_) return false;
    down_ = false;
    return Deliver(target_.window, {{WM_LBUTTONUP, 0, PointLParam(target_.point)}}, limitMs,
                   delivery_);
}

LPARAM KeyMessageLParam(UINT scanCode, bool extended, bool up) {
    DWORD bits = 1;                          // repeat count
    bits |= (scanCode & 0xFFu) << 16;
    if (extended) bits |= 1u << 24;
    if (up) bits |= (1u << 30) | (1u << 31); // was down before; is being released
    return static_cast<LPARAM>(bits);
}

bool IsExtendedKey(UINT virtualKey) {
    switch (virtualKey) {
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN:
    case VK_PRIOR: case VK_NEXT: case VK_HOME: case VK_END:
    case VK_INSERT: case VK_DELETE:
    case VK_RCONTROL: case VK_RMENU: case VK_NUMLOCK: case VK_DIVIDE:
    case VK_SNAPSHOT: case VK_LWIN: case VK_RWIN: case VK_APPS:
        return true;
    default:
        return false;
    }
}

static LPARAM KeyLParamFor(UINT virtualKey, bool up) {
    return KeyMessageLParam(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC), IsExtendedKey(virtualKey),
                            up);
}

bool KeyDown(HWND window, UINT virtualKey, DWORD limitMs) {
    return Deliver(window, {{WM_KEYDOWN, virtualKey, KeyLParamFor(virtualKey, false)}}, limitMs);
}

bool KeyUp(HWND window, UINT virtualKey, DWORD limitMs) {
    return Deliver(window, {{WM_KEYUP, virtualKey, KeyLParamFor(virtualKey, true)}}, limitMs);
}

bool PressKey(HWND window, UINT virtualKey, DWORD limitMs) {
    return Deliver(window,
                   {{WM_KEYDOWN, virtualKey, KeyLParamFor(virtualKey, false)},
                    {WM_KEYUP, virtualKey, KeyLParamFor(virtualKey, true)}},
                   limitMs);
}

bool TypeText(HWND window, std::wstring_view text, DWORD limitMs) {
    for (wchar_t c : text) {
        if (!Deliver(window, {{WM_CHAR, static_cast<WPARAM>(c), 1}}, limitMs)) return false;
    }
    return true;
}

}  // namespace uidriver
