// pcrt_panel.cpp - panels and controls: loading, showing, values and attributes.
//
// A panel handle is its slot in pcrt_panels plus one. Every call takes pcrt_ui_lock; a change
// that shows marks the panels for drawing, which the event loop (or ProcessDrawEvents on the
// user-interface thread) does. A text box's appended text also goes to the front end at once,
// so that the batch front end writes the transcript as it grows.
#include "pcrt_ui.h"
#include <cstdio>
#include <cstring>

// Holds every panel and its controls in the fixed pcrt_panels table. LoadPanel reads a resource
// into a local panel, places it in the first free slot, and binds its callbacks by name from the
// table given to pcrt_register_callbacks. Pop-ups are stacked by a rising counter, so the panel
// with the highest popup_order is the topmost. A timer is restarted when its panel is shown, when
// it is enabled, when its interval is set through the double form, and by ResetTimer. The lock is
// recursive, so a function that already holds it may call others here that take it again, as
// RemovePopup does with pcrt_panel_top_popup.
std::recursive_mutex pcrt_ui_lock;
pcrt_panel pcrt_panels[PCRT_PANEL_MAX];

namespace {
// The table is kept by pointer and not copied, so it must outlive every panel bound from it.
const pcrt_callback_entry *callback_table = nullptr;
int callback_count = 0;
// The counter only grows, so each InstallPopup gets an order above all earlier ones.
int popup_counter = 0;

// A linear search by name; a name not found in the table gives null, which leaves that callback
// unset.
const pcrt_callback_entry *callback_find(const std::string &name)
{
    for (int i = 0; i < callback_count; i++)
        if (name == callback_table[i].name)
            return &callback_table[i];
    return nullptr;
}

// The control of a panel, with the lock held by the caller; NULL for a bad panel or control.
pcrt_ctrl *ctrl_of(int panel, int control, int *err)
{
    pcrt_panel *p = pcrt_panel_get(panel);
    if (!p) {
        *err = UIEBadPanel;
        return nullptr;
    }
    pcrt_ctrl *c = pcrt_ctrl_get(p, control);
    if (!c)
        *err = UIEBadControl;
    return c;
}

// The next tick comes one scaled interval from now; for example, an interval of 2 with a scale of
// 0.5 gives a tick 1 s from now.
void timer_restart(pcrt_ctrl &c)
{
    c.next_tick = pcrt_now() + c.interval * pcrt_time_scale();
}
}  // namespace

// Panels already loaded keep the callbacks they were bound to until pcrt_bind_callbacks runs for
// them again.
void pcrt_register_callbacks(const pcrt_callback_entry *table, int count)
{
    std::lock_guard<std::recursive_mutex> g(pcrt_ui_lock);
    callback_table = table;
    callback_count = count;
}

// Every callback pointer is reassigned, so a name that is no longer in the table clears the old
// pointer.
void pcrt_bind_callbacks(pcrt_panel *p)
{
    const pcrt_callback_entry *e = callback_find(p->callback_name);
    p->callback = e ? e->panel : nullptr;
    for (int i = 0; i < p->nctrl; i++) {
        e = callback_find(p->ctrls[i].callback_name);
        p->ctrls[i].callback = e ? e->control : nullptr;
    }
}

// A free slot counts as a bad handle, so the handle of a discarded panel is rejected.
pcrt_panel *pcrt_panel_get(int handle)
{
    if (handle < 1 || handle > PCRT_PANEL_MAX || !pcrt_panels[handle - 1].used)
        return nullptr;
    return &pcrt_panels[handle - 1];
}

pcrt_ctrl *pcrt_ctrl_get(pcrt_panel *p, int id)
{
    for (int i = 0; i < p->nctrl; i++)
        if (p->ctrls[i].id == id)
            return &p->ctrls[i];
    return nullptr;
}

// Returns the used panel with the highest popup_order, or 0 when none is above 0. Hiding or
// removing a pop-up sets its order back to 0, which drops it from this search.
int pcrt_panel_top_popup()
{
    std::lock_guard<std::recursive_mutex> g(pcrt_ui_lock);
    int best = 0, order = 0;
    for (int i = 0; i < PCRT_PANEL_MAX; i++) {
        const pcrt_panel &p = pcrt_panels[i];
        if (p.used && p.popup_order > order) {
            order = p.popup_order;
            best = i + 1;
        }
    }
    return best;
}

// Returns the first displayed panel that is not a pop-up, in slot order, or 0.
int pcrt_panel_main()
{
    std::lock_guard<std::recursive_mutex> g(pcrt_ui_lock);
    for (int i = 0; i < PCRT_PANEL_MAX; i++) {
        const pcrt_panel &p = pcrt_panels[i];
        if (p.used && p.displayed && p.popup_order == 0)
            return i + 1;
    }
    return 0;
}

// A relative resource path is taken from the program folder, not the current folder, and the first
// argument is ignored. The resource is read before the lock is taken. Returns the error from
// pcrt_uir_load, -1 when every slot is in use, or the new handle.
int LoadPanel(int, const char *resourceFile, int resourceId)
{
    char path[MAX_PATHNAME_LEN * 2];
    if (resourceFile[0] == '/') {
        snprintf(path, sizeof path, "%s", resourceFile);
    } else {
        char dir[MAX_PATHNAME_LEN];
        GetProjectDir(dir);
        snprintf(path, sizeof path, "%s/%s", dir, resourceFile);
    }
    pcrt_panel loaded;
    int r = pcrt_uir_load(path, resourceId, &loaded);
    if (r < 0)
        return r;
    std::lock_guard<std::recursive_mutex> g(pcrt_ui_lock);
    for (int i = 0; i < PCRT_PANEL_MAX; i++) {
        if (pcrt_panels[i].used)
            continue;
        pcrt_panels[i] = loaded;
        pcrt_panels[i].used = true;
        pcrt_bind_callbacks(&pcrt_panels[i]);
        return i + 1;
    }
    return -1;
}

int DisplayPanel(int panel)
{
    std::lock_guard<std::recursive_mutex> g(pcrt_ui_lock);
    pcrt_panel *p = pcrt_panel_get(panel);
    if (!p)
        return UIEBadPanel;
    // Timers restart only when the panel goes from hidden to shown, so displaying it again leaves
    // running timers on their schedule.
    if (!p->displayed) {
        for (int i = 0; i < p->nctrl; i++)
            timer_restart(p->ctrls[i]);
    }
    p->displayed = true;
    pcrt_ui_changed();
    return 0;
}

int HidePanel(int panel)
{
    std::lock_guard<std::recursive_mutex> g(pcrt_ui_lock);
    pcrt_panel *p = pcrt_panel_get(panel);
    if (!p)
        return UIEBadPanel;
    // popup_order is cleared as well, so a hidden pop-up no longer counts as the topmost.
    p->displayed = false;
    p->popup_order = 0;
    pcrt_ui_changed();
    return 0;
}

// Resets the slot to a default panel, which frees it for LoadPanel and makes the handle invalid.
int DiscardPanel(int panel)
{
    std::lock_guard<std::recursive_mutex> g(pcrt_ui_lock);
    pcrt_panel *p = pcrt_panel_get(panel);
    if (!p)
        return UIEBadPanel;
    *p = pcrt_panel();
    pcrt_ui_changed();
    return 0;
}

int InstallPopup(int panel)
{
    std::lock_guard<std::recursive_mutex> g(pcrt_ui_lock);
    pcrt_panel *p = pcrt_panel_get(panel);
    if (!p)
        return UIEBadPanel;
    p->displayed = true;
    p->popup_order = ++popup_counter;
    p->popup_worker = !pcrt_on_ui_thread();
    pcrt_ui_changed();
    return 0;
}

int RemovePopup(int panel)
{
    std::lock_guard<std::recursive_mutex> g(pcrt_ui_lock);
    // Panel 0 means the topmost pop-up. A panel that is not an installed pop-up gives UIEBadPanel,
    // and so does 0 when no pop-up is installed.
    if (panel == 0)
        panel = pcrt_panel_top_popup();
    pcrt_panel *p = pcrt_panel_get(panel);
    if (!p || p->popup_order == 0)
        return UIEBadPanel;
    p->popup_order = 0;
    p->displayed = false;
    pcrt_ui_changed();
    return 0;
}

// Only the handle is checked; no active panel is recorded.
int SetActivePanel(int panel)
{
    std::lock_guard<std::recursive_mutex> g(pcrt_ui_lock);
    return pcrt_panel_get(panel) ? 0 : UIEBadPanel;
}

int SetPanelAttribute(int panel, int attribute, const char *value)
{
    std::lock_guard<std::recursive_mutex> g(pcrt_ui_lock);
    pcrt_panel *p = pcrt_panel_get(panel);
    if (!p)
        return UIEBadPanel;
    if (attribute != ATTR_TITLE)
        return UIEBadAttribute;
    p->title = value ? value : "";
    pcrt_ui_changed();
    return 0;
}

int GetPanelAttribute(int panel, int attribute, char *value, size_t size)
{
    std::lock_guard<std::recursive_mutex> g(pcrt_ui_lock);
    pcrt_panel *p = pcrt_panel_get(panel);
    if (!p)
        return UIEBadPanel;
    if (attribute != ATTR_TITLE)
        return UIEBadAttribute;
    snprintf(value, size, "%s", p->title.c_str());
    return 0;
}

// For a text box the text is appended, and the box keeps only its last PCRT_TEXTBOX_MAX
// characters. For a plain text control the text is replaced, and any other kind gives
// UIEBadAttribute. Example: with a limit of 10 and 8 characters held, appending 5 gives 13, and
// the first 3 are erased.
int SetCtrlVal(int panel, int control, const char *text)
{
    const pcrt_frontend *fe = nullptr;
    {
        std::lock_guard<std::recursive_mutex> g(pcrt_ui_lock);
        int err = 0;
        pcrt_ctrl *c = ctrl_of(panel, control, &err);
        if (!c)
            return err;
        if (c->kind == ctrl_kind::textbox) {
            c->text += text;
            if (c->text.size() > PCRT_TEXTBOX_MAX)
                c->text.erase(0, c->text.size() - PCRT_TEXTBOX_MAX);
            fe = pcrt_fe();
        } else if (c->kind == ctrl_kind::text) {
            c->text = text;
        } else {
            return UIEBadAttribute;
        }
        pcrt_ui_changed();
    }
    // The front end receives only the appended piece, not the trimmed box, and is called after the
    // lock is released.
    if (fe)
        fe->textbox_append(panel, control, text);
    return 0;
}

// Sets the number for any control kind except the two text kinds.
int SetCtrlVal(int panel, int control, double value)
{
    std::lock_guard<std::recursive_mutex> g(pcrt_ui_lock);
    int err = 0;
    pcrt_ctrl *c = ctrl_of(panel, control, &err);
    if (!c)
        return err;
    if (c->kind == ctrl_kind::textbox || c->kind == ctrl_kind::text)
        return UIEBadAttribute;
    c->value = value;
    pcrt_ui_changed();
    return 0;
}

int SetCtrlVal(int panel, int control, int value)
{
    return SetCtrlVal(panel, control, (double)value);
}

int GetCtrlVal(int panel, int control, double *value)
{
    std::lock_guard<std::recursive_mutex> g(pcrt_ui_lock);
    int err = 0;
    pcrt_ctrl *c = ctrl_of(panel, control, &err);
    if (!c)
        return err;
    *value = c->value;
    return 0;
}

int GetCtrlVal(int panel, int control, int *value)
{
    double v = 0;
    int r = GetCtrlVal(panel, control, &v);
    // The double is truncated toward zero, so 2.7 gives 2 and -2.7 gives -2.
    if (r == 0)
        *value = (int)v;
    return r;
}

int GetCtrlVal(int panel, int control, char *text, size_t size)
{
    std::lock_guard<std::recursive_mutex> g(pcrt_ui_lock);
    int err = 0;
    pcrt_ctrl *c = ctrl_of(panel, control, &err);
    if (!c)
        return err;
    // Works for every control kind; the text is cut to size - 1 characters.
    snprintf(text, size, "%s", c->text.c_str());
    return 0;
}

int SetCtrlAttribute(int panel, int control, int attribute, int value)
{
    std::lock_guard<std::recursive_mutex> g(pcrt_ui_lock);
    int err = 0;
    pcrt_ctrl *c = ctrl_of(panel, control, &err);
    if (!c)
        return err;
    switch (attribute) {
    case ATTR_DIMMED: c->dimmed = value != 0; break;
    case ATTR_VISIBLE: c->visible = value != 0; break;
    case ATTR_FILL_COLOR: c->fill_color = value; break;
    case ATTR_TEXT_COLOR: c->text_color = value; break;
    case ATTR_TEXT_BOLD: c->bold = value != 0; break;
    // Only a change from off to on restarts the timer, so a full interval passes before the first
    // tick after enabling.
    case ATTR_ENABLED:
        if (value && !c->enabled)
            timer_restart(*c);
        c->enabled = value != 0;
        break;
    // This int form does not restart the timer, so the new interval takes effect only after the
    // tick that is already scheduled.
    case ATTR_INTERVAL: c->interval = value; break;
    default: return UIEBadAttribute;
    }
    pcrt_ui_changed();
    return 0;
}

int SetCtrlAttribute(int panel, int control, int attribute, double value)
{
    // Any other attribute goes to the int form, with the value truncated toward zero.
    if (attribute != ATTR_INTERVAL)
        return SetCtrlAttribute(panel, control, attribute, (int)value);
    std::lock_guard<std::recursive_mutex> g(pcrt_ui_lock);
    int err = 0;
    pcrt_ctrl *c = ctrl_of(panel, control, &err);
    if (!c)
        return err;
    c->interval = value;
    // Here the count restarts from now with the new period.
    timer_restart(*c);
    return 0;
}

int SetCtrlAttribute(int panel, int control, int attribute, const char *value)
{
    std::lock_guard<std::recursive_mutex> g(pcrt_ui_lock);
    int err = 0;
    pcrt_ctrl *c = ctrl_of(panel, control, &err);
    if (!c)
        return err;
    if (attribute == ATTR_LABEL_TEXT)
        c->label = value ? value : "";
    else if (attribute == ATTR_TOOLTIP_TEXT)
        c->tooltip = value ? value : "";
    else
        return UIEBadAttribute;
    pcrt_ui_changed();
    return 0;
}

int GetCtrlAttribute(int panel, int control, int attribute, int *value)
{
    std::lock_guard<std::recursive_mutex> g(pcrt_ui_lock);
    int err = 0;
    pcrt_ctrl *c = ctrl_of(panel, control, &err);
    if (!c)
        return err;
    // ATTR_INTERVAL is not handled here; only the double form returns it.
    switch (attribute) {
    case ATTR_DIMMED: *value = c->dimmed; break;
    case ATTR_VISIBLE: *value = c->visible; break;
    case ATTR_FILL_COLOR: *value = c->fill_color; break;
    case ATTR_TEXT_COLOR: *value = c->text_color; break;
    case ATTR_TEXT_BOLD: *value = c->bold; break;
    case ATTR_ENABLED: *value = c->enabled; break;
    default: return UIEBadAttribute;
    }
    return 0;
}

int GetCtrlAttribute(int panel, int control, int attribute, double *value)
{
    if (attribute != ATTR_INTERVAL) {
        // If the call fails, *value is set to 0.
        int v = 0;
        int r = GetCtrlAttribute(panel, control, attribute, &v);
        *value = v;
        return r;
    }
    std::lock_guard<std::recursive_mutex> g(pcrt_ui_lock);
    int err = 0;
    pcrt_ctrl *c = ctrl_of(panel, control, &err);
    if (!c)
        return err;
    *value = c->interval;
    return 0;
}

int GetCtrlAttribute(int panel, int control, int attribute, char *value, size_t size)
{
    std::lock_guard<std::recursive_mutex> g(pcrt_ui_lock);
    int err = 0;
    pcrt_ctrl *c = ctrl_of(panel, control, &err);
    if (!c)
        return err;
    if (attribute == ATTR_LABEL_TEXT)
        snprintf(value, size, "%s", c->label.c_str());
    else if (attribute == ATTR_TOOLTIP_TEXT)
        snprintf(value, size, "%s", c->tooltip.c_str());
    else
        return UIEBadAttribute;
    return 0;
}

int DefaultCtrl(int panel, int control)
{
    std::lock_guard<std::recursive_mutex> g(pcrt_ui_lock);
    int err = 0;
    pcrt_ctrl *c = ctrl_of(panel, control, &err);
    if (!c)
        return err;
    // Both the number and the text go back to their loaded defaults, whatever the control kind.
    c->value = c->default_value;
    c->text = c->default_text;
    pcrt_ui_changed();
    return 0;
}

int ResetTextBox(int panel, int control, const char *text)
{
    std::lock_guard<std::recursive_mutex> g(pcrt_ui_lock);
    int err = 0;
    pcrt_ctrl *c = ctrl_of(panel, control, &err);
    if (!c)
        return err;
    if (c->kind != ctrl_kind::textbox && c->kind != ctrl_kind::text)
        return UIEBadAttribute;
    // The whole text is replaced. Unlike SetCtrlVal, nothing is sent to the front end; the panels
    // are only marked for drawing.
    c->text = text ? text : "";
    pcrt_ui_changed();
    return 0;
}

// Panel 0 means every used panel, and control 0 means every timer on it. Hidden panels are
// included, and a bad handle simply matches nothing, so the result is always 0.
int ResetTimer(int panel, int control)
{
    std::lock_guard<std::recursive_mutex> g(pcrt_ui_lock);
    for (int i = 0; i < PCRT_PANEL_MAX; i++) {
        pcrt_panel &p = pcrt_panels[i];
        if (!p.used || (panel != 0 && panel != i + 1))
            continue;
        for (int k = 0; k < p.nctrl; k++)
            if (p.ctrls[k].kind == ctrl_kind::timer && (control == 0 || p.ctrls[k].id == control))
                timer_restart(p.ctrls[k]);
    }
    return 0;
}
