// What a frame-set viewer must provide to the frame-set parse: creating frames and nested frame
// sets and taking their attributes, plus the callbacks the parse calls. This system contains no
// frame-set viewer; the class only fixes the contract.
#pragma once

#include "html/document/SectionList.h"
#include "html/parser/HtmlParser.h"

#include <QWidget>
#include <string>

namespace kx {

class TFrameViewerBase : public QWidget {
public:
    explicit TFrameViewerBase(QWidget* parent = nullptr);
    virtual void AddFrame(void* frameSet, TAttributeList& attributes, const std::string& path) = 0;
    virtual void* CreateSubFrameSet(void* frameSet) = 0;
    virtual void DoAttributes(void* frameSet, TAttributeList& attributes) = 0;
    virtual void EndFrameSet(void* frameSet) = 0;

    TIncludeType FOnInclude;
    TSoundType FOnSoundRequest;
    TScriptEvent FOnScript;
    TLinkType FOnLink;
};

} // namespace kx
