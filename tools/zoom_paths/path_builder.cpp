// Builds the 198 rectangles of a path from its pinned steps and its growth law.
//
// Only the four basic operations of IEEE double are used (no libm), and every value that
// is rounded must lie clearly away from a half, so the same bytes come out on any machine.
#include <cmath>
#include <iterator>
#include <stdexcept>
#include <string>

#include "paths.h"

namespace {

[[noreturn]] void Fail(int path, const std::string& what) {
    throw std::runtime_error("path " + std::to_string(path) + ": " + what);
}

// Nearest integer; refuses values within 1e-7 of a half, where two machines might differ.
int32_t RoundClear(double v, int path, int step) {
    double f = std::floor(v);
    double frac = v - f;
    if (std::fabs(frac - 0.5) < 1e-7) {
        Fail(path, "step " + std::to_string(step) + ": value " + std::to_string(v) +
                       " too close to a half to round reproducibly");
    }
    return static_cast<int32_t>(frac < 0.5 ? f : f + 1);
}

// n / d rounded half up, d > 0, for either sign of n.
int64_t RoundDiv(int64_t n, int64_t d) {
    int64_t num = 2 * n + d, den = 2 * d;
    int64_t q = num / den;
    return (num % den != 0 && num < 0) ? q - 1 : q;
}

// x^n for a whole n >= 0, by repeated multiplication.
double Power(double x, int n) {
    double r = 1;
    for (int i = 0; i < n; ++i) {
        r *= x;
    }
    return r;
}

// The n-th root of q > 0 by Newton's method, basic operations only.
double Root(double q, int n) {
    double x = q > 1 ? 1 + (q - 1) / n : 1;
    for (int i = 0; i < 200; ++i) {
        double next = ((n - 1) * x + q / Power(x, n - 1)) / n;
        if (next == x) {
            break;
        }
        x = next;
    }
    return x;
}

// The centre a rectangle is anchored on: the extra column of an odd width lies left of
// it, the extra row of an odd height below it, as the pinned steps have them.
int32_t AnchorX(const Rect& r) {
    return r.x1 + (r.Width() + 1) / 2;
}
int32_t AnchorY(const Rect& r) {
    return r.y1 + r.Height() / 2;
}

// Sizes (width, height) of every step under the approach law: a viewer closing in at an
// even speed sees the size grow as 1 / (K + steps left). Width and height follow the same
// fraction G of their whole growth, so the sprite keeps its shape. The first grown step
// adds one column, so the hold ends exactly where the source says.
void ApproachSizes(int number, const PathSource& s, std::array<int32_t, StepsPerPath>& w,
                   std::array<int32_t, StepsPerPath>& h) {
    const Rect& first = s.steps.at(1);
    const Rect& last = s.steps.at(StepsPerPath);
    const int n = StepsPerPath - s.hold;
    const double k = s.approach;
    const int32_t growW = last.Width() - first.Width(), growH = last.Height() - first.Height();
    if (growW <= 0 || growH < 0) {
        Fail(number, "the last step must be wider than the first and not lower");
    }
    const double g0 = 1.0 / growW;
    const double far = 1 / (n + k), near = 1 / k;
    for (int step = 1; step <= StepsPerPath; ++step) {
        int i = step - 1;
        if (step <= s.hold) {
            w[i] = first.Width();
            h[i] = first.Height();
            continue;
        }
        int left = StepsPerPath - step;
        double hyper = (1 / (left + k) - far) / (near - far);
        double g = step == StepsPerPath ? 1.0 : g0 + (1 - g0) * hyper;
        w[i] = first.Width() + RoundClear(growW * g, number, step);
        h[i] = first.Height() + RoundClear(growH * g, number, step);
    }
}

// Sizes under the geometric law: the width grows by a constant factor between pinned
// widths (the held first width counts as pinned at the last held step); the height is
// pinned or follows the width in the path's aspect.
void GeometricSizes(int number, const PathSource& s, std::array<int32_t, StepsPerPath>& w,
                    std::array<int32_t, StepsPerPath>& h) {
    std::map<int, int32_t> knots;
    knots[s.hold] = s.steps.at(1).Width();
    for (const auto& [step, r] : s.steps) {
        if (step > s.hold) {
            knots[step] = r.Width();
        }
    }
    for (const auto& [step, width] : s.widths) {
        if (step <= s.hold || knots.count(step)) {
            Fail(number,
                 "width pinned at step " + std::to_string(step) + " inside the hold or twice");
        }
        knots[step] = width;
    }
    for (int step = 1; step <= s.hold; ++step) {
        w[step - 1] = s.steps.at(1).Width();
        h[step - 1] = s.steps.at(1).Height();
    }
    for (auto a = knots.begin(), b = std::next(a); b != knots.end(); ++a, ++b) {
        if (b->second < a->second || a->second <= 0) {
            Fail(number, "pinned widths must be positive and never shrink");
        }
        int span = b->first - a->first;
        double ratio = Root(static_cast<double>(b->second) / a->second, span);
        for (int step = a->first + 1; step <= b->first; ++step) {
            // The height follows the unrounded width, so it grows as evenly as the width.
            double exact = step == b->first ? b->second : a->second * Power(ratio, step - a->first);
            int32_t width = step == b->first ? b->second : RoundClear(exact, number, step);
            w[step - 1] = width;
            auto pinned = s.steps.find(step);
            h[step - 1] = pinned != s.steps.end()
                              ? pinned->second.Height()
                              : RoundClear(exact * s.aspectHeight / s.aspectWidth, number, step);
        }
    }
}

} // namespace

Path BuildPath(int number, const PathSource& s) {
    std::array<int32_t, StepsPerPath> w{}, h{};
    if (s.law == Law::Approach) {
        if (s.steps.size() != 2 || !s.widths.empty()) {
            Fail(number, "the approach law pins only steps 1 and 198");
        }
        ApproachSizes(number, s, w, h);
    } else {
        GeometricSizes(number, s, w, h);
    }
    for (const auto& [step, r] : s.steps) {
        if (step > 1 && step <= s.hold) {
            Fail(number, "step " + std::to_string(step) + " pinned inside the hold");
        }
        if (w[step - 1] != r.Width() || h[step - 1] != r.Height()) {
            Fail(number, "the law misses the size pinned at step " + std::to_string(step));
        }
    }

    // Anchors of the pinned rectangles; the held first rectangle counts at its last step.
    std::map<int, Rect> anchors(s.steps.begin(), s.steps.end());
    anchors[s.hold] = s.steps.at(1);
    Path path;
    for (int step = 1; step <= StepsPerPath; ++step) {
        int i = step - 1;
        if (step <= s.hold) {
            path[i] = s.steps.at(1);
            continue;
        }
        if (auto pinned = s.steps.find(step); pinned != s.steps.end()) {
            path[i] = pinned->second;
            continue;
        }
        auto b = anchors.lower_bound(step);
        auto a = std::prev(b);
        const Rect &ra = a->second, &rb = b->second;
        int64_t span = rb.Width() - ra.Width(), done = w[i] - ra.Width();
        int32_t cx = AnchorX(ra), cy = AnchorY(ra);
        if (span > 0) {
            cx += static_cast<int32_t>(RoundDiv((AnchorX(rb) - AnchorX(ra)) * done, span));
            cy += static_cast<int32_t>(RoundDiv((AnchorY(rb) - AnchorY(ra)) * done, span));
        }
        Rect& r = path[i];
        r.x1 = cx - (w[i] + 1) / 2;
        r.x2 = r.x1 + w[i];
        r.y1 = cy - h[i] / 2;
        r.y2 = r.y1 + h[i];
    }
    for (int i = 1; i < StepsPerPath; ++i) {
        if (path[i].Width() < path[i - 1].Width() || path[i].Height() < path[i - 1].Height()) {
            Fail(number, "the size shrinks at step " + std::to_string(i + 1));
        }
    }
    if (path[s.hold] == path[s.hold - 1]) {
        Fail(number,
             "the first rectangle is held longer than " + std::to_string(s.hold) + " steps");
    }
    return path;
}
