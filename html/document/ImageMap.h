// Client-side image maps: the areas of a MAP element (rectangles, ellipses and polygons) and the
// link an image map gives for a point of its image.
#pragma once

#include "html/styles/AttributeList.h"
#include "html/text/HtmlUtil.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kx {

// One clickable area of an image map: a rectangle, an ellipse or a polygon (filled by the winding
// rule), tested at pixel centres. Coordinates are bounded so that no arithmetic overflows.
class THtRegion {
public:
    enum TKind { rkRect, rkEllipse, rkPolygon };
    static THtRegion Rect(int x1, int y1, int x2, int y2);
    static THtRegion Ellipse(int x1, int y1, int x2, int y2);
    static THtRegion Polygon(std::vector<std::pair<int, int>> points);
    bool Contains(int x, int y) const;
    TKind Kind() const { return FKind; }

private:
    TKind FKind = rkRect;
    int FLeft = 0, FTop = 0, FRight = 0, FBottom = 0;
    std::vector<std::pair<int, int>> FPoints;
};

// A client-side image map: its name (upper case) and its areas in document order.
class TMapItem {
public:
    struct TArea {
        std::string Href;
        THtRegion Region;
        std::string Target;
        std::string Title;
    };
    std::string MapName;

    // Adds the area an AREA tag describes; an area with too few coordinates for its shape is
    // not added.
    void AddArea(const TAttributeList& attributes);
    // The first area that holds the point: true with a new link target (the caller owns it) and
    // the area's title when that area has a reference; false when the area has none or nothing
    // is hit.
    bool GetURL(int x, int y, std::unique_ptr<TUrlTarget>& urlTarg, std::string& aTitle) const;
    int AreaCount() const { return static_cast<int>(FAreas.size()); }
    const TArea& Areas(int i) const { return FAreas[static_cast<std::size_t>(i)]; }

private:
    std::vector<TArea> FAreas;
};

} // namespace kx
