// A label's fields as the printer gets them: a board's bytes never become its commands.
#include <gtest/gtest.h>

#include "station/Label.h"

namespace veldmark::station {
namespace {

TEST(Label, ABoardsTextIsPrintedAndNeverObeyed) {
    const struct {
        const char* zpl;
        const char* serial;
        const char* label;
    } cases[] = {
        // Plain text stands as it is.
        {"^XA^FO20,20^FD{serial}^FS^XZ", "VM000001", "^XA^FO20,20^FDVM000001^FS^XZ"},
        // A printer reset and a field's early end: in hex, ^FH given to the field.
        {"^XA^FO20,20^FD{serial}^FS^XZ", "^FS~JR^A", "^XA^FO20,20^FH_^FD_5EFS_7EJR_5EA^FS^XZ"},
        // The field's text uses '_': another indicator.
        {"^XA^FDSN_{serial}^FS^XZ", "A^B", "^XA^FH`^FDSN_A`5EB^FS^XZ"},
        // The template's own ^FH and its indicator: that one, and a plain '\' escaped too.
        {"^XA^FH\\^FD{serial}^FS^XZ", "a\\b~", "^XA^FH\\^FDa\\5Cb\\7E^FS^XZ"},
        // A control byte in a barcode's data.
        {"^XA^BCN,60^FD{serial}^FS^XZ", "V\x1b[2J", "^XA^BCN,60^FH_^FDV_1B[2J^FS^XZ"},
        // Outside any field's data (a comment's parameter): shown as '?'.
        {"^XA^FX{serial}^FS^XZ", "x^y", "^XA^FXx?y^FS^XZ"},
        // A second field after one that needed hex is a field of its own.
        {"^XA^FD{serial}^FS^FD{serial}^FS^XZ", "a_b", "^XA^FDa_b^FS^FDa_b^FS^XZ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zpl);
        LabelFields fields;
        fields.serial = c.serial;
        const auto label = RenderLabel(c.zpl, fields);
        ASSERT_TRUE(label) << label.reason();
        EXPECT_EQ(*label, c.label);
    }
}

}  // namespace
}  // namespace veldmark::station
