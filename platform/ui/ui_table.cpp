// Tables: rows x columns of cells with their own colours, row and column labels, an active cell.
#include "platform/ui/ui_state.h"

#include <cmath>

using namespace ui_state;

namespace {

// Runs op on one table cell with the model lock held, after checking that the control is a table
// and that (row, column) lies inside rows x columns; a failure returns the lookup's, the kind
// check's or the index error, and op is not called.
int Cell_Op(int panel, int control, int row, int column, const char* what,
            const std::function<int(Panel_State&, Control_State&, Table_Cell&)>& op) {
    return With_Control(panel, control, [&](Panel_State& p, Control_State& c) {
        int status = Require_Kind(c, {KIND_TABLE}, what);
        if (status < 0) return status;
        if (row < 0 || row >= c.rows || column < 0 || column >= c.columns)
            return Fail(UI_ERR_BAD_INDEX, "table " + std::to_string(control) + " has no cell (" + std::to_string(row) +
                                              ", " + std::to_string(column) + ")");
        // Cells are stored row-major, which relies on cells holding rows x columns entries: with 3
        // columns, cell (2, 1) is at 2 * 3 + 1 = 7.
        return op(p, c, c.cells[static_cast<size_t>(row) * static_cast<size_t>(c.columns) + static_cast<size_t>(column)]);
    });
}

// Changes only the cell's value (type, text, integer, double); its background and text colours and
// bold stay as they were.
int Set_Cell(int panel, int control, int row, int column, const Table_Cell& value) {
    return Cell_Op(panel, control, row, column, "Setting a cell", [&](Panel_State& p, Control_State& c, Table_Cell& cell) {
        cell.type = value.type;
        cell.s = value.s;
        cell.i = value.i;
        cell.d = value.d;
        Mark_Dirty(p, c, DIRTY_CELLS);
        return UI_OK;
    });
}

// The row flag picks row_labels or column_labels, and the index is checked against that vector's
// size. Only writers pass write, so reading a label never marks the table changed.
int Label_Op(int panel, int control, int index, bool row, bool write, const std::function<void(std::string&)>& op) {
    return With_Control(panel, control, [&](Panel_State& p, Control_State& c) {
        int status = Require_Kind(c, {KIND_TABLE}, "A table label");
        if (status < 0) return status;
        auto& labels = row ? c.row_labels : c.column_labels;
        if (index < 0 || index >= static_cast<int>(labels.size()))
            return Fail(UI_ERR_BAD_INDEX, "table " + std::to_string(control) + " has no " + (row ? "row " : "column ") +
                                              std::to_string(index));
        op(labels[static_cast<size_t>(index)]);
        if (write) Mark_Dirty(p, c, DIRTY_CELLS);
        return UI_OK;
    });
}

} // namespace

int SetTableCellValue(int panel, int control, int row, int column, const char* value) {
    Table_Cell v;
    v.type = DATA_TYPE_STRING;
    v.s = value ? value : "";
    return Set_Cell(panel, control, row, column, v);
}

// The integer is also kept as a double, so the cell holds the number in both forms.
int SetTableCellValue(int panel, int control, int row, int column, int value) {
    Table_Cell v;
    v.type = DATA_TYPE_INT;
    v.i = value;
    v.d = value;
    return Set_Cell(panel, control, row, column, v);
}

int SetTableCellValue(int panel, int control, int row, int column, double value) {
    // NaN and infinities are turned away before any lock or lookup, and the cell is left as it
    // was.
    if (!std::isfinite(value)) return Fail(UI_ERR_BAD_VALUE, "cell value is not a finite number");
    Table_Cell v;
    v.type = DATA_TYPE_DOUBLE;
    v.d = value;
    return Set_Cell(panel, control, row, column, v);
}

int GetTableCellValue(int panel, int control, int row, int column, std::string* value) {
    return Cell_Op(panel, control, row, column, "Reading a cell", [&](Panel_State&, Control_State&, Table_Cell& cell) {
        // Text is read only from a text cell; a number is not turned into text here.
        if (cell.type != DATA_TYPE_STRING) return Fail(UI_ERR_BAD_VALUE, "the cell holds a number");
        *value = cell.s;
        return UI_OK;
    });
}

int GetTableCellValue(int panel, int control, int row, int column, int* value) {
    return Cell_Op(panel, control, row, column, "Reading a cell", [&](Panel_State&, Control_State&, Table_Cell& cell) {
        if (cell.type == DATA_TYPE_STRING) return Fail(UI_ERR_BAD_VALUE, "the cell holds text");
        *value = cell.type == DATA_TYPE_INT ? cell.i : static_cast<int>(std::lround(cell.d));
        return UI_OK;
    });
}

int GetTableCellValue(int panel, int control, int row, int column, double* value) {
    return Cell_Op(panel, control, row, column, "Reading a cell", [&](Panel_State&, Control_State&, Table_Cell& cell) {
        if (cell.type == DATA_TYPE_STRING) return Fail(UI_ERR_BAD_VALUE, "the cell holds text");
        *value = cell.type == DATA_TYPE_INT ? cell.i : cell.d;
        return UI_OK;
    });
}

int SetTableCellAttribute(int panel, int control, int row, int column, int attribute, int value) {
    return Cell_Op(panel, control, row, column, "A cell attribute", [&](Panel_State& p, Control_State& c, Table_Cell& cell) {
        switch (attribute) {
        case ATTR_TEXT_BGCOLOR: cell.bg_color = value; break;
        case ATTR_TEXT_COLOR: cell.text_color = value; break;
        // Bold is stored as 0 or 1, so any non-zero value (5, say) reads back as 1.
        case ATTR_TEXT_BOLD: cell.bold = value ? 1 : 0; break;
        // An attribute that is not a cell attribute fails before the table is marked changed.
        default: return Fail(UI_ERR_BAD_ATTRIBUTE, "attribute " + std::to_string(attribute) + " is not a cell attribute");
        }
        Mark_Dirty(p, c, DIRTY_CELLS);
        return UI_OK;
    });
}

int GetTableCellAttribute(int panel, int control, int row, int column, int attribute, int* value) {
    return Cell_Op(panel, control, row, column, "A cell attribute", [&](Panel_State&, Control_State&, Table_Cell& cell) {
        switch (attribute) {
        case ATTR_TEXT_BGCOLOR: *value = cell.bg_color; break;
        case ATTR_TEXT_COLOR: *value = cell.text_color; break;
        case ATTR_TEXT_BOLD: *value = cell.bold; break;
        default: return Fail(UI_ERR_BAD_ATTRIBUTE, "attribute " + std::to_string(attribute) + " is not a cell attribute");
        }
        return UI_OK;
    });
}

int SetTableRowLabel(int panel, int control, int row, const char* label) {
    // A null label is stored as an empty string.
    return Label_Op(panel, control, row, true, true, [&](std::string& l) { l = label ? label : ""; });
}

int GetTableRowLabel(int panel, int control, int row, std::string* label) {
    return Label_Op(panel, control, row, true, false, [&](std::string& l) { *label = l; });
}

int SetTableColumnLabel(int panel, int control, int column, const char* label) {
    return Label_Op(panel, control, column, false, true, [&](std::string& l) { l = label ? label : ""; });
}

int SetActiveTableCell(int panel, int control, int row, int column) {
    // Cell_Op is used only for its bounds check: the cell itself is not touched.
    return Cell_Op(panel, control, row, column, "The active cell", [&](Panel_State& p, Control_State& c, Table_Cell&) {
        c.active_row = row;
        c.active_column = column;
        Mark_Dirty(p, c, DIRTY_CELLS);
        return UI_OK;
    });
}

int GetActiveTableCell(int panel, int control, int* row, int* column) {
    return With_Control(panel, control, [&](Panel_State&, Control_State& c) {
        int status = Require_Kind(c, {KIND_TABLE}, "The active cell");
        if (status < 0) return status;
        *row = c.active_row;
        *column = c.active_column;
        return UI_OK;
    });
}
