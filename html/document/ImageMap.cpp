// The areas of client-side image maps and the hit test of a point against them.
#include "html/document/ImageMap.h"

#include "platform/core/Convert.h"

#include <algorithm>

namespace kx {

namespace {

// Map coordinates stay within this range, so that no region arithmetic can overflow.
constexpr int MaxMapCoord = 1000000;

// Any coordinate outside ±MaxMapCoord is pulled to the nearer bound, so 5000000 becomes 1000000.
// AddArea then adds radii and 1 to these values without coming near the int limits.
int ClampCoord(int v) {
    return std::clamp(v, -MaxMapCoord, MaxMapCoord);
}

} // namespace

THtRegion THtRegion::Rect(int x1, int y1, int x2, int y2) {
    THtRegion r;
    r.FKind = rkRect;
    // Corners may come in any order, so Rect(10, 5, 2, 8) gives left 2, right 10, top 5, bottom 8.
    r.FLeft = std::min(x1, x2);
    r.FRight = std::max(x1, x2);
    r.FTop = std::min(y1, y2);
    r.FBottom = std::max(y1, y2);
    return r;
}

THtRegion THtRegion::Ellipse(int x1, int y1, int x2, int y2) {
    // The ellipse is the one inscribed in the box that Rect normalises.
    THtRegion r = Rect(x1, y1, x2, y2);
    r.FKind = rkEllipse;
    return r;
}

THtRegion THtRegion::Polygon(std::vector<std::pair<int, int>> points) {
    THtRegion r;
    r.FKind = rkPolygon;
    r.FPoints = std::move(points);
    return r;
}

bool THtRegion::Contains(int x, int y) const {
    switch (FKind) {
    case rkRect:
        // The right and bottom edges are exclusive, so a box from 0 to 10 holds pixels 0 through
        // 9.
        return x >= FLeft && x < FRight && y >= FTop && y < FBottom;
    case rkEllipse: {
        const double rx = (FRight - FLeft) / 2.0;
        const double ry = (FBottom - FTop) / 2.0;
        // A box with no width or height holds no point.
        if (rx <= 0 || ry <= 0)
            return false;
        // The pixel centre is measured from the box centre in units of the radius. For a box from
        // 0 to 10 (rx 5), pixel 9 gives dx = (9.5 - 5) / 5 = 0.9.
        const double dx = (x + 0.5 - (FLeft + rx)) / rx;
        const double dy = (y + 0.5 - (FTop + ry)) / ry;
        return dx * dx + dy * dy <= 1.0;
    }
    case rkPolygon: {
        // Winding number of the polygon around the pixel centre.
        const double px = x + 0.5, py = y + 0.5;
        int winding = 0;
        const std::size_t n = FPoints.size();
        for (std::size_t i = 0; i < n; ++i) {
            const double x1 = FPoints[i].first, y1 = FPoints[i].second;
            // The index wraps with % n, so the last point joins the first. With no points the loop
            // does not run and nothing is inside.
            const double x2 = FPoints[(i + 1) % n].first, y2 = FPoints[(i + 1) % n].second;
            const double cross = (x2 - x1) * (py - y1) - (px - x1) * (y2 - y1);
            // An upward crossing with the point to the left of the edge adds one, and a downward
            // crossing with the point to the right subtracts one. Any nonzero total is inside.
            if (y1 <= py) {
                if (y2 > py && cross > 0)
                    ++winding;
            } else if (y2 <= py && cross < 0) {
                --winding;
            }
        }
        return winding != 0;
    }
    }
    return false;
}

void TMapItem::AddArea(const TAttributeList& attributes) {
    enum { sRect, sCircle, sPoly } shape = sRect;
    std::string href, target, title;
    std::vector<int> coords;
    // Later attributes override earlier ones, and NOHREF clears any HREF given before it.
    for (int i = 0; i < attributes.Count(); ++i) {
        const TAttribute& a = *attributes[i];
        switch (a.Symbol) {
        case HrefSy:
            href = a.Text;
            break;
        case NoHrefSy:
            href.clear();
            break;
        case TargetSy:
            target = a.Text;
            break;
        case TitleSy:
            title = a.Text;
            break;
        case ShapeSy: {
            // Only the first four letters count, without regard to case. Any shape other than
            // "circ" or "poly" is a rectangle.
            const std::string kind = LowerAscii(a.Text.substr(0, 4));
            shape = kind == "circ" ? sCircle : kind == "poly" ? sPoly : sRect;
            break;
        }
        case CoordsSy: {
            coords.clear();
            std::string rest = TrimAscii(a.Text);
            // Numbers are split at commas or blanks, and runs of separators are skipped. At most
            // 301 numbers are kept. Each number is cut to 20 characters, and text that does not
            // parse gives 0.
            while (!rest.empty() && coords.size() < 301) {
                const std::size_t comma = rest.find(',');
                const std::size_t blank = rest.find(' ');
                std::string number;
                if (comma != std::string::npos && (blank == std::string::npos || comma < blank)) {
                    number = rest.substr(0, comma);
                    rest.erase(0, comma + 1);
                } else if (blank != std::string::npos) {
                    number = rest.substr(0, blank);
                    rest.erase(0, blank + 1);
                } else {
                    number = rest;
                    rest.clear();
                }
                coords.push_back(ClampCoord(StrToIntDef(TrimAscii(number.substr(0, 20)), 0)));
                std::size_t skip = 0;
                while (skip < rest.size() && (rest[skip] == ',' || rest[skip] == ' '))
                    ++skip;
                rest.erase(0, skip);
            }
            break;
        }
        default:
            break;
        }
    }
    THtRegion region;
    switch (shape) {
    case sRect:
        if (coords.size() < 4)
            return;
        // The +1 makes the last listed pixel count as inside, so "0,0,9,9" covers pixels 0 through
        // 9.
        region = THtRegion::Rect(coords[0], coords[1], coords[2] + 1, coords[3] + 1);
        break;
    case sCircle:
        if (coords.size() < 3)
            return;
        // Centre and radius become a box: "50,50,10" gives 40 to 61 on each axis, with 61
        // exclusive.
        region = THtRegion::Ellipse(coords[0] - coords[2], coords[1] - coords[2], coords[0] + coords[2] + 1,
                                    coords[1] + coords[2] + 1);
        break;
    case sPoly: {
        if (coords.size() < 6)
            return;
        std::vector<std::pair<int, int>> points;
        // Coordinates are taken in pairs. An odd last coordinate is dropped.
        for (std::size_t i = 0; i + 1 < coords.size(); i += 2)
            points.emplace_back(coords[i], coords[i + 1]);
        region = THtRegion::Polygon(std::move(points));
        break;
    }
    }
    // Areas stay in document order, because GetURL takes the first one that holds the point.
    FAreas.push_back(TArea{href, std::move(region), target, title});
}

bool TMapItem::GetURL(int x, int y, std::unique_ptr<TUrlTarget>& urlTarg, std::string& aTitle) const {
    for (const TArea& area : FAreas) {
        if (!area.Region.Contains(x, y))
            continue;
        // The first area hit decides. If it has no reference, the call returns false even when a
        // later area also holds the point.
        if (area.Href.empty())
            return false;
        urlTarg = std::make_unique<TUrlTarget>();
        urlTarg->Assign(area.Href, area.Target);
        aTitle = area.Title;
        return true;
    }
    return false;
}

} // namespace kx
