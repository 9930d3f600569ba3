// The rich-text control that forms place: the editor control with the document's life cycle
// (clearing with an optional template, loading and saving files with the last file name kept),
// and the page size.
#pragma once

#include "richtext/view/RteCustomRtfEdit.h"

namespace kx {

class TRteCustomRichText : public TRteCustomRtfEdit {
    Q_OBJECT
public:
    explicit TRteCustomRichText(TComponent* owner = nullptr);

    // Empty document, cursor at 0, no last file name, the template loaded when it exists; not
    // modified afterwards.
    void Clear() override;
    void LoadFromStream(TStream& stream) override;
    virtual void LoadFromFile(const std::string& name);
    virtual void SaveToFile(const std::string& name);
    virtual void SaveSelectionToStream(TStream& stream);
    void Loaded() override;

    std::string GetLastFilename() const;
    void SetLastFilename(const std::string& name);
    std::string InitialDir;
    std::string TemplateFileName;
    TRteNotifyEventCtl OnChangeLastFilename;

    // Margins and page size in twips; -1000 keeps a value.
    virtual void Set_PageSize(int left, int right, int top, int bottom, int width, int height);
    void SetZooming(int value) override;
    void SetResizing(int value) override;
    void SetFitToWindowHorz(bool on) override;

    // Paragraph access.
    TParagraph* GetFirstPar() const;
    TParagraph* GetActivePar() const;
    void SetActivePar(TParagraph* par);
    // The 1-based number of the cursor's paragraph, a table row counting once.
    int GetCPParNr() const;
    void SetCPParNr(int n);
};

// The published rich-text control.
class TRteRichText : public TRteCustomRichText {
    Q_OBJECT
public:
    using TRteCustomRichText::TRteCustomRichText;
};

} // namespace kx
