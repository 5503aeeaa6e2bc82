// Rings and list boxes: items of (label, int or string value), one selected.
#include "platform/ui/ui_state.h"

using namespace ui_state;

namespace {

// Calls op only when the control is a ring or list box. Otherwise it returns Require_Kind's
// negative status, whose message names the operation through `what`. Whatever With_Control returns
// is passed back unchanged.
int List_Op(int panel, int control, const char* what,
            const std::function<int(Panel_State&, Control_State&)>& op) {
    return With_Control(panel, control, [&](Panel_State& p, Control_State& c) {
        int status = Require_Kind(c, {KIND_RING, KIND_LIST_BOX}, what);
        return status < 0 ? status : op(p, c);
    });
}

// Builds the UI_ERR_BAD_INDEX failure from the control's id, the index asked for and the item
// count, for example "list 5 has no item 7 (it has 3)".
int Bad_Index(const Control_State& c, int index) {
    return Fail(UI_ERR_BAD_INDEX, "list " + std::to_string(c.id) + " has no item " + std::to_string(index) + " (it has " +
                                      std::to_string(c.items.size()) + ")");
}

// The caller's value kind must match the list. Text calls need DATA_TYPE_STRING, and int calls
// need any other data type. A mismatch fails with UI_ERR_BAD_VALUE and names the kind the list
// holds.
int Check_Type(const Control_State& c, bool string_value) {
    if ((c.data_type == DATA_TYPE_STRING) != string_value)
        return Fail(UI_ERR_BAD_VALUE, std::string("list ") + std::to_string(c.id) + " holds " +
                                          (c.data_type == DATA_TYPE_STRING ? "text" : "int") + " values");
    return UI_OK;
}

// The value kind is checked before the index. Index -1 appends, and any index from 0 to the item
// count inserts before that item, so n itself also appends.
int Insert(int panel, int control, int index, const char* label, const List_Item& item, bool string_value) {
    return List_Op(panel, control, "Inserting an item", [&](Panel_State& p, Control_State& c) {
        int status = Check_Type(c, string_value);
        if (status < 0) return status;
        int n = static_cast<int>(c.items.size());
        // -1 is turned into n before the range check, so it passes.
        if (index == -1) index = n;
        if (index < 0 || index > n) return Bad_Index(c, index);
        // The label is set on a copy, which leaves the caller's item as it was; a null label
        // becomes empty.
        List_Item it = item;
        it.label = label ? label : "";
        c.items.insert(c.items.begin() + index, it);
        // A list with no selection gets item 0 selected. Otherwise the selection follows its item:
        // with 3 items and item 1 selected, inserting at 0 or 1 moves the selection to 2, while
        // inserting at 2 leaves it at 1.
        if (c.index < 0) c.index = 0;
        else if (index <= c.index && n > 0) ++c.index;
        Mark_Dirty(p, c, DIRTY_ITEMS | DIRTY_VALUE);
        return UI_OK;
    });
}

// Only an existing item (0 to n-1) can be replaced, so -1 fails here. The selected index is left
// as it was.
int Replace(int panel, int control, int index, const char* label, const List_Item& item, bool string_value) {
    return List_Op(panel, control, "Replacing an item", [&](Panel_State& p, Control_State& c) {
        int status = Check_Type(c, string_value);
        if (status < 0) return status;
        if (index < 0 || index >= static_cast<int>(c.items.size())) return Bad_Index(c, index);
        List_Item it = item;
        it.label = label ? label : "";
        c.items[static_cast<size_t>(index)] = it;
        Mark_Dirty(p, c, DIRTY_ITEMS | DIRTY_VALUE);
        return UI_OK;
    });
}

// The item's text value is left at its default, and Text_Item leaves the int at its default. Only
// the field that matches the list's data type is ever read.
List_Item Int_Item(int v) {
    List_Item it;
    it.int_value = v;
    return it;
}

List_Item Text_Item(const char* v) {
    List_Item it;
    it.string_value = v ? v : "";
    return it;
}

} // namespace

// The overload picks the value kind, and it must match the list's data type or Check_Type fails.
int InsertListItem(int panel, int control, int index, const char* label, int value) {
    return Insert(panel, control, index, label, Int_Item(value), false);
}
int InsertListItem(int panel, int control, int index, const char* label, const char* value) {
    return Insert(panel, control, index, label, Text_Item(value), true);
}
int ReplaceListItem(int panel, int control, int index, const char* label, int value) {
    return Replace(panel, control, index, label, Int_Item(value), false);
}
int ReplaceListItem(int panel, int control, int index, const char* label, const char* value) {
    return Replace(panel, control, index, label, Text_Item(value), true);
}

// Works on either kind of list. A negative count, or one running past the end, deletes through the
// last item. The index must name an existing item even when count is 0.
int DeleteListItems(int panel, int control, int index, int count) {
    return List_Op(panel, control, "Deleting items", [&](Panel_State& p, Control_State& c) {
        int n = static_cast<int>(c.items.size());
        if (index < 0 || index >= n) return Bad_Index(c, index);
        int last = (count < 0 || index + count > n) ? n : index + count;
        c.items.erase(c.items.begin() + index, c.items.begin() + last);
        // A selection after the deleted range shifts down by the number removed. A selection
        // inside the range moves to the item now at `index`, or to the last item. Example: 5
        // items, delete at 1 with count 2, so last is 3; selection 3 becomes 1, and selection 2
        // becomes min(1, 2), which is 1.
        if (c.index >= last) c.index -= last - index;
        else if (c.index >= index) c.index = c.items.empty() ? -1 : std::min(index, static_cast<int>(c.items.size()) - 1);
        // Whichever branch ran, an emptied list ends with no selection.
        if (c.items.empty()) c.index = -1;
        Mark_Dirty(p, c, DIRTY_ITEMS | DIRTY_VALUE);
        return UI_OK;
    });
}

// Works on either kind of list and leaves it with no selection (-1).
int ClearListControl(int panel, int control) {
    return List_Op(panel, control, "Clearing a list", [&](Panel_State& p, Control_State& c) {
        c.items.clear();
        c.index = -1;
        Mark_Dirty(p, c, DIRTY_ITEMS | DIRTY_VALUE);
        return UI_OK;
    });
}

int GetListItemCount(int panel, int control, int* count) {
    return List_Op(panel, control, "Counting items", [&](Panel_State&, Control_State& c) {
        *count = static_cast<int>(c.items.size());
        return UI_OK;
    });
}

// Gives -1 when nothing is selected.
int GetControlIndex(int panel, int control, int* index) {
    return List_Op(panel, control, "Reading the selected index", [&](Panel_State&, Control_State& c) {
        *index = c.index;
        return UI_OK;
    });
}

// -1 is refused, so this cannot clear the selection. Only the value is marked dirty, since the
// items are unchanged.
int SetControlIndex(int panel, int control, int index) {
    return List_Op(panel, control, "Selecting an item", [&](Panel_State& p, Control_State& c) {
        if (index < 0 || index >= static_cast<int>(c.items.size())) return Bad_Index(c, index);
        c.index = index;
        Mark_Dirty(p, c, DIRTY_VALUE);
        return UI_OK;
    });
}

int GetListItemLabel(int panel, int control, int index, std::string* label) {
    return List_Op(panel, control, "Reading an item", [&](Panel_State&, Control_State& c) {
        if (index < 0 || index >= static_cast<int>(c.items.size())) return Bad_Index(c, index);
        *label = c.items[static_cast<size_t>(index)].label;
        return UI_OK;
    });
}

// The kind check comes first, so a text list fails with UI_ERR_BAD_VALUE even for a bad index.
int GetListItemValue(int panel, int control, int index, int* value) {
    return List_Op(panel, control, "Reading an item", [&](Panel_State&, Control_State& c) {
        int status = Check_Type(c, false);
        if (status < 0) return status;
        if (index < 0 || index >= static_cast<int>(c.items.size())) return Bad_Index(c, index);
        *value = c.items[static_cast<size_t>(index)].int_value;
        return UI_OK;
    });
}

int GetListItemValue(int panel, int control, int index, std::string* value) {
    return List_Op(panel, control, "Reading an item", [&](Panel_State&, Control_State& c) {
        int status = Check_Type(c, true);
        if (status < 0) return status;
        if (index < 0 || index >= static_cast<int>(c.items.size())) return Bad_Index(c, index);
        *value = c.items[static_cast<size_t>(index)].string_value;
        return UI_OK;
    });
}

// A linear search from item 0, so when values repeat the lowest index is returned. If nothing
// matches, *index is left untouched.
int GetListIndexFromValue(int panel, int control, int value, int* index) {
    return List_Op(panel, control, "Finding an item", [&](Panel_State&, Control_State& c) {
        int status = Check_Type(c, false);
        if (status < 0) return status;
        for (size_t i = 0; i < c.items.size(); ++i)
            if (c.items[i].int_value == value) {
                *index = static_cast<int>(i);
                return UI_OK;
            }
        return Fail(UI_ERR_BAD_VALUE, "no item of list " + std::to_string(control) + " has the value " + std::to_string(value));
    });
}

int GetListIndexFromValue(int panel, int control, const char* value, int* index) {
    // The text is copied before the search, and null searches for an empty string.
    std::string v = value ? value : "";
    return List_Op(panel, control, "Finding an item", [&](Panel_State&, Control_State& c) {
        int status = Check_Type(c, true);
        if (status < 0) return status;
        for (size_t i = 0; i < c.items.size(); ++i)
            if (c.items[i].string_value == v) {
                *index = static_cast<int>(i);
                return UI_OK;
            }
        return Fail(UI_ERR_BAD_VALUE, "no item of list " + std::to_string(control) + " has the value \"" + v + "\"");
    });
}
