/*
 * Keeps the window id and the kind as given; both are const members.
 */
#include "media/wndref.h"

CWndRef::CWndRef(int windowId, int kind) : m_windowId(windowId), m_kind(kind)
{
}
