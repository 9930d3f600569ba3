// Field objects: embedded objects that stand for a computed text (page number, page count, date,
// time, paragraph number), an application's tag, or the number text of a numbered paragraph. The
// layout and painting ask them for their text and size.
#pragma once

#include "richtext/model/objects/RteObject.h"

#include <functional>
#include <string>

namespace kx {

// The kinds a field's name can give.
enum TRteTextFieldType : int { rteoPageNumber, rteoNextPage, rteoPriorPage, rteNumPages, rteoDate, rteoTime };

class TRteObjectField : public TRteObject {
    Q_OBJECT
    Q_PROPERTY(QString FieldName READ FieldNameProp WRITE SetFieldNameProp)
    Q_PROPERTY(QString FieldMask READ FieldMaskProp WRITE SetFieldMaskProp)
public:
    explicit TRteObjectField(TComponent* owner);

    // The field's text; measuring asks for the widest text the field may show.
    virtual std::string GetFieldText(bool measuring);
    // The size the editor's OnTextFieldGetBounds gives; -1 when it gives none.
    int ContentsWidth() override;
    int ContentsHeight() override;

    const std::string& GetFieldName() const { return FFieldName; }
    void SetFieldName(const std::string& value) { FFieldName = value; }
    const std::string& GetFieldMask() const { return FFieldMask; }
    void SetFieldMask(const std::string& value) { FFieldMask = value; }

    bool Measuring = false;
    bool PageDependent = false;
    int ParNumber = 0;               // the paragraph holding the field, from 0; set by the engine
    TParagraph* NumberPar = nullptr; // the paragraph a numbering field numbers; set by the engine
    int LastWidth = -1, LastHeight = -1, LastBase = -1;

private:
    void CallBounds();
    QString FieldNameProp() const { return QString::fromStdString(FFieldName); }
    void SetFieldNameProp(const QString& v) { FFieldName = v.toStdString(); }
    QString FieldMaskProp() const { return QString::fromStdString(FFieldMask); }
    void SetFieldMaskProp(const QString& v) { FFieldMask = v.toStdString(); }

    std::string FFieldName;
    std::string FFieldMask;
};

// The text of the known field names (PAGE, NEXTPAGE, PRIORPAGE, NUMPAGES, TIME, DATE, PARNUM);
// empty for any other.
std::string RteFieldGetText(TRteObjectField& field);
// Whether RteFieldGetText computes a text for the field name (case-insensitive).
bool RteFieldHasOwnText(const std::string& fieldName);

// A tag of the application: shown as " Tag " in a box, written into HTML as its Code.
class TRteTagField : public TRteObjectField {
    Q_OBJECT
    Q_PROPERTY(QString Code READ CodeProp WRITE SetCodeProp)
    Q_PROPERTY(QString Tag READ TagProp WRITE SetTagProp)
    Q_PROPERTY(TRteObjectFieldFrameOpt BoxOpt READ GetBoxOpt WRITE SetBoxOpt)
public:
    enum TRteOneObjectFieldFrameOpt {
        rtefoBox = 0x1,
        rtefoCornersLeft = 0x2,
        rtefoCornersRight = 0x4,
        rtefoBackColor = 0x8,
        rtefoFrameColor = 0x10,
    };
    Q_DECLARE_FLAGS(TRteObjectFieldFrameOpt, TRteOneObjectFieldFrameOpt)
    Q_FLAG(TRteObjectFieldFrameOpt)

    explicit TRteTagField(TComponent* owner);

    std::string GetFieldText(bool measuring) override;
    void WriteHTMLCode(TStream& stream, const std::string& path) override;
    virtual void SetCode(const std::string& value) { FCode = value; }
    virtual void SetTag(const std::string& value) { FTagText = value; }
    virtual std::string GetCode() { return FCode; }
    virtual std::string GetTag() { return FTagText; }
    TRteObjectFieldFrameOpt GetBoxOpt() const { return FBoxOpt; }
    void SetBoxOpt(TRteObjectFieldFrameOpt value) { FBoxOpt = value; }
    bool TagCornersRight() const override { return FBoxOpt.testFlag(rtefoCornersRight); }
    bool TagCornersLeft() const override { return FBoxOpt.testFlag(rtefoCornersLeft); }

    TColor BackColor;
    TColor FrameColor;

private:
    QString CodeProp() const { return QString::fromStdString(FCode); }
    void SetCodeProp(const QString& v) { SetCode(v.toStdString()); }
    QString TagProp() const { return QString::fromStdString(FTagText); }
    void SetTagProp(const QString& v) { SetTag(v.toStdString()); }

    std::string FCode;
    std::string FTagText;
    TRteObjectFieldFrameOpt FBoxOpt;
};

// The number text of a numbered paragraph (NumberPar), as the engine numbers it: the number in the
// paragraph's numbering style with the style's texts before and after, or the legal number, and
// the application's RteMakeNumber hook.
class TRteNumberingField : public TRteObjectField {
    Q_OBJECT
public:
    explicit TRteNumberingField(TComponent* owner) : TRteObjectField(owner) {}
    // Empty without a paragraph.
    std::string GetFieldText(bool measuring) override;
    // The width (indent) of the paragraph's numbering style from the list; 0 without one.
    int ContentsWidth() override;
};

} // namespace kx

Q_DECLARE_OPERATORS_FOR_FLAGS(kx::TRteTagField::TRteObjectFieldFrameOpt)
