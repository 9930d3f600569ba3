// How the RTF reader reads drawing shapes. A shape ({\shp{\*\shpinst ...}{\shprslt ...}}) keeps its
// properties in its instructions, which the reader passes over, as it passes over the properties a
// shape gives before its instructions ({\sp{\sn fFilled}{\sv 0}}); the text of a text box (\shptxt)
// is read as paragraphs of their own at the shape's anchor, so that no text of the document is
// lost. The shape's result repeats that text for readers without shapes and is then skipped. Older
// drawing objects ({\*\do ...{\*\dptxbxtext ...}}) are read the same way.
#include "richtext/model/reading/RteRTFReader.h"
#include "richtext/model/store/RteRTFText.h"

namespace kx {

ecErrCode TRteRtfReader::ShapeKeyword(std::string_view name) {
    const bool inText = Rds == rdsNorm || Rds == rdsHeader || Rds == rdsFooter;
    if (name == "shp") {
        if (inText)
            FShapeTextRead = false;
        return ecOK;
    }
    if (name == "sp" && inText) {
        // A property of the shape itself, before its instructions: a name and a value, no text.
        Rds = rdsSkip;
        return ecOK;
    }
    if ((name == "shpinst" || name == "do") && inText) {
        FShapeOuter = Rds;
        Rds = rdsShape;
        return ecOK;
    }
    if ((name == "shptxt" || name == "dptxbxtext") && Rds == rdsShape) {
        Rds = FShapeOuter;
        FShapeTextRead = true;
        // The box's text begins a paragraph of its own.
        if (ParagraphReached() && CurLine && (CurLine->Len > 0 || CurLine->Prev))
            return ParagraphEnd(ipropPar);
        return ecOK;
    }
    if (name == "shprslt" && inText && FShapeTextRead) {
        Rds = rdsSkip;
        return ecOK;
    }
    return ecWrongArgument;
}

} // namespace kx
