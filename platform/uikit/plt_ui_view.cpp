// A movie's running copy: its clips, their timelines, movie functions and
// the actions they run.
#include <algorithm>
#include <cmath>

#include "platform/uikit/plt_ui_movie_data.h"
#include "platform/uikit/plt_ui_video.h"

namespace {

class pltUI_CLIP;

// A movie function bound to the clip it belongs to.
class pltUI_FUNCTION final : public pltUI_OBJECT {
public:
    // Takes a reference to the function's data, which must stay in place as long as this object
    // may run it.
    pltUI_FUNCTION(std::weak_ptr<pltUI_OBJECT> owner, const pltUI_NODE::FUNCTION& function)
        : m_owner(std::move(owner)), m_function(function)
    {
    }
    bool Invoke(std::string_view method, const pltUI_VALUE* args, size_t count, pltUI_VALUE* result) override;

private:
    // Weak, so a function the program keeps does not keep its clip; once the clip is gone, Invoke
    // fails.
    std::weak_ptr<pltUI_OBJECT> m_owner;
    // Part of the definition's data. Invoke reads it only after locking the clip, which holds a
    // reference to the definition.
    const pltUI_NODE::FUNCTION& m_function;
};

// One node of the movie placed in one view. The node belongs to the definition and is never
// written here; whatever can change while the movie runs is kept in the clip.
class pltUI_CLIP final : public pltUI_OBJECT {
public:
    pltUI_CLIP(pltUI_VIEW& view, const pltUI_NODE& node, pltUI_CLIP* parent, std::pmr::memory_resource* heap)
        : m_view(&view), m_def(view.GetMovieDef()), m_node(node), m_parent(parent), m_children(heap), m_members(heap)
    {
        // Matched by the Release in the destructor.
        m_def.AddRef();
        // Copied because SetMember changes them for this clip alone, while the node stays as the
        // movie defined it.
        m_rect = node.rect;
        m_visible = node.visible;
        m_alpha = node.alpha;
    }
    // The definition outlives its clips: values the program holds may keep
    // a clip after its view.
    ~pltUI_CLIP() override { m_def.Release(); }
    pltUI_VALUE_TYPE GetType() const override { return pltUI_TYPE_DISPLAY_OBJECT; }
    bool GetMember(std::string_view name, pltUI_VALUE& out) const override;
    bool SetMember(std::string_view name, const pltUI_VALUE& value) override;
    void VisitMembers(pltUI_MEMBER_VISITOR& visitor) const override;
    bool Invoke(std::string_view method, const pltUI_VALUE* args, size_t count, pltUI_VALUE* result) override;

    // The frame of a number or a label; 0 when there is none.
    int FrameOf(const pltUI_VALUE& frame) const;
    void EnterFrame(int frame);
    void Step();
    void Display(pltUI_RENDERER& renderer, pltUI_FONT_CACHE& glyphs, float x, float y, float alpha) const;
    pltUI_FONT::LINE_METRICS Measure() const;
    void Detach();

    pltUI_VIEW* m_view;   // null once the view is gone
    pltUI_MOVIE_DEF& m_def;
    const pltUI_NODE& m_node;
    pltUI_CLIP* m_parent;
    // In the node's order, which is also the order of drawing, of stepping and of the search by
    // name.
    std::pmr::vector<std::shared_ptr<pltUI_CLIP>> m_children;
    struct MEMBER {
        std::string name;
        pltUI_VALUE value;
    };
    // Values set under names that are no built-in property, in the order they were first set.
    std::pmr::vector<MEMBER> m_members;
    // Position relative to the parent; Display adds up the positions on the way down.
    pltUI_RECT m_rect;
    bool m_visible = true;
    float m_alpha = 1.0f;
    // Frames count from 1, which leaves 0 free to mean "no such frame" in FrameOf.
    int m_frame = 1;
    bool m_playing = true;
    std::string m_text;
    std::shared_ptr<pltUI_FONT> m_font;
    std::shared_ptr<pltUI_IMAGE> m_image;
    std::unique_ptr<pltUI_VIDEO_PLAYER> m_video;

private:
    // A text's lines as the font shaped them, kept while the text, the font
    // and the size stay: shaping every line at every display was most of a
    // text's drawing time. Written and read by the thread that displays.
    struct SHAPED_LINE {
        pltUI_FONT::LINE_METRICS metrics;
        std::vector<pltUI_FONT::GLYPH> glyphs;
    };
    // Empty lines: nothing shaped yet (a shaped text has one line or more).
    struct SHAPED_TEXT {
        std::string text;
        uint64_t fontSerial = 0;
        float size = 0.0f;
        std::vector<SHAPED_LINE> lines;
    };
    const std::vector<SHAPED_LINE>& ShapedLines() const;
    mutable SHAPED_TEXT m_shaped;
};

}   // namespace

// The part of the view that needs to know the clip type: path lookup, running actions and building
// the clip tree. Being nested in the view, it can reach the view's own members.
struct pltUI_VIEW::RUNTIME {
    // The cast holds because CreateInstance sets the root from Build, which makes nothing but
    // clips. It needs a view whose root is already built.
    static pltUI_CLIP& Root(const pltUI_VIEW& view) { return static_cast<pltUI_CLIP&>(*view.m_root); }

    // A dotted path from start ("this" or "_level0"/"_root" first move it).
    static bool Resolve(const pltUI_VIEW& view, std::string_view path, pltUI_VALUE start, pltUI_VALUE& out)
    {
        pltUI_VALUE at = std::move(start);
        size_t from = 0;
        bool first = true;
        // With <= an empty path still takes one pass and gives start itself, and a dot at the end
        // leads to a lookup of an empty name.
        while (from <= path.size()) {
            size_t dot = path.find('.', from);
            std::string_view step =
                path.substr(from, dot == std::string_view::npos ? std::string_view::npos : dot - from);
            // These words are special only as the first step: "_root.menu" starts at the root
            // clip, while "menu._root" looks for a member called "_root".
            if (first && (step == "_level0" || step == "_root"))
                at = pltUI_VALUE(view.m_root);
            else if (!(first && step == "this") && !(first && step.empty()) && !at.GetMember(step, at))
                return false;
            first = false;
            if (dot == std::string_view::npos)
                break;
            from = dot + 1;
        }
        // Written only when every step was found, so a caller's out keeps its old value after a
        // failure.
        out = at;
        return true;
    }

    // The object a path's steps but the last name, and that last step.
    static bool Split(const pltUI_VIEW& view, std::string_view path, const pltUI_VALUE& self, pltUI_VALUE& object,
                      std::string_view& member)
    {
        // "menu.title.text" gives the object at "menu.title" and the member "text". Without a dot
        // the member is looked for on self. The member is a view into path and must not outlive
        // it.
        size_t dot = path.rfind('.');
        if (dot == std::string_view::npos) {
            object = self;
            member = path;
            return true;
        }
        member = path.substr(dot + 1);
        return Resolve(view, path.substr(0, dot), self, object);
    }

    // Works out one operand. A path that leads nowhere gives undefined and does not stop the
    // action list.
    static pltUI_VALUE Eval(const pltUI_VIEW& view, const pltUI_EXPR& e, const pltUI_VALUE& self,
                            const pltUI_VALUE* args, size_t count)
    {
        pltUI_VALUE v;
        switch (e.kind) {
        case pltUI_EXPR::LITERAL: return e.literal;
        case pltUI_EXPR::THIS: return self;
        case pltUI_EXPR::NEW_ARRAY: return view.CreateArray();
        case pltUI_EXPR::ARG:
            // An argument that was not passed, or a path not found inside it, gives undefined.
            if (size_t(e.arg) < count && (e.path.empty() || Resolve(view, e.path, args[e.arg], v)))
                return e.path.empty() ? args[e.arg] : v;
            return pltUI_VALUE();
        case pltUI_EXPR::PATH: Resolve(view, e.path, self, v); return v;
        }
        return v;
    }

    // Runs the actions in order with self as "this". False means only that the calls were nested
    // too deeply; an action whose target is not found is skipped and the rest still run.
    static bool Run(pltUI_VIEW& view, const pltUI_ACTION_LIST& actions, const pltUI_VALUE& self,
                    const pltUI_VALUE* args, size_t count)
    {
        // A function may call itself, directly or through others, and without this limit it could
        // use up the stack.
        if (view.m_callDepth >= pltUI_MOVIE_MAX_CALL_DEPTH)
            return false;
        ++view.m_callDepth;
        // Keeps the view while its actions run (one may release it).
        view.AddRef();
        std::vector<pltUI_VALUE> operands;
        for (const pltUI_ACTION& a : actions) {
            // Operands are worked out just before their own action, so they see what earlier
            // actions in the list changed.
            operands.clear();
            for (const pltUI_EXPR& e : a.args)
                operands.push_back(Eval(view, e, self, args, count));
            pltUI_VALUE target;
            std::string_view member;
            switch (a.op) {
            case pltUI_ACTION::SET:
                if (Split(view, a.target, self, target, member))
                    target.SetMember(member, operands[0]);
                break;
            case pltUI_ACTION::GOTO:
            case pltUI_ACTION::STOP:
            case pltUI_ACTION::PLAY:
                // A lone "." means self; it is tested first because Resolve would take it as two
                // empty steps.
                if (a.target == "." ? (target = self, true) : Resolve(view, a.target, self, target)) {
                    const char* method = a.op == pltUI_ACTION::GOTO   ? "gotoAndPlay"
                                         : a.op == pltUI_ACTION::STOP ? "stop"
                                                                      : "play";
                    // Goes through Invoke by name, so the target need not be a clip; a plain
                    // object with a function of that name answers as well.
                    target.Invoke(method, operands.data(), operands.size());
                }
                break;
            case pltUI_ACTION::EXTERNAL:
                // Without an external interface the call is dropped and the list goes on.
                if (view.m_external)
                    view.m_external->Callback(view, std::string(a.target), operands.data(), operands.size());
                break;
            case pltUI_ACTION::CALL:
                if (Split(view, a.target, self, target, member))
                    target.Invoke(member, operands.data(), operands.size());
                break;
            }
        }
        // Lowered before the Release, which may be the last one and end the view; nothing may
        // touch the view after it.
        --view.m_callDepth;
        view.Release();
        return true;
    }

    // Makes the clip of one node and then, by recursion, those of its children. The result is held
    // by its parent's list, or by the view for the root. No actions run here.
    static std::shared_ptr<pltUI_CLIP> Build(pltUI_VIEW& view, const pltUI_MOVIE_DATA& data,
                                             const pltUI_LOADER_STATE& loader, int index, pltUI_CLIP* parent)
    {
        const pltUI_NODE& node = data.nodes[size_t(index)];
        auto* heap = &view.GetHeap();
        auto clip = std::allocate_shared<pltUI_CLIP>(std::pmr::polymorphic_allocator<pltUI_CLIP>(heap), view, node,
                                                     parent, heap);
        if (node.kind == pltUI_NODE_TEXT) {
            clip->m_text = node.text;
            // A leading '$' marks a key: "$START" asks the translator for "START". Without a
            // translator the text stays as it is, with its '$'.
            if (loader.translator && !node.text.empty() && node.text[0] == '$')
                clip->m_text = loader.translator->Translate(clip->m_text.substr(1));
            clip->m_font = FindFont(data, loader, node.font);
        }
        if (node.kind == pltUI_NODE_IMAGE && loader.images)
            clip->m_image = loader.images->CreateImage(std::string(node.image));
        if (node.kind == pltUI_NODE_VIDEO) {
            const std::string name(node.image);
            clip->m_video = std::make_unique<pltUI_VIDEO_PLAYER>(
                *loader.opener, loader.urls ? loader.urls->BuildUrl(name) : name, node.loop, data.frameRate);
        }
        for (int child : node.children)
            clip->m_children.push_back(Build(view, data, loader, child, clip.get()));
        return clip;
    }

    // Looks up a text's font: first the font map may change name and style, then the movie's own
    // fonts are searched, then the font library.
    static std::shared_ptr<pltUI_FONT> FindFont(const pltUI_MOVIE_DATA& data, const pltUI_LOADER_STATE& loader,
                                                std::string_view name)
    {
        int style = pltUI_FONT_STYLE_ORIGINAL;
        if (const pltUI_FONT_MAP::ENTRY* mapped = loader.fontMap ? loader.fontMap->Find(name) : nullptr) {
            name = mapped->newName;
            style = mapped->style;
        }
        std::shared_ptr<pltUI_FONT> found;
        for (auto& f : data.fonts)
            if (f->GetName() == name) {
                // The original style takes the first font of that name. Otherwise the weight must
                // match too, where any style but bold asks for a font that is not bold.
                if (style == pltUI_FONT_STYLE_ORIGINAL || f->IsBold() == (style == pltUI_FONT_STYLE_BOLD))
                    return f;
                // The first font with the right name but the wrong weight is kept as second
                // choice, and it goes before the font library.
                if (!found)
                    found = f;
            }
        if (!found && loader.fontLib)
            found = loader.fontLib->Find(name, style);
        return found;
    }
};

namespace {

bool pltUI_FUNCTION::Invoke(std::string_view method, const pltUI_VALUE* args, size_t count, pltUI_VALUE* result)
{
    if (method != "call")
        return false;
    // The lock keeps the clip, and with it the function's data, until the call returns. A clip
    // whose view is gone still exists, but its functions no longer run.
    auto owner = std::static_pointer_cast<pltUI_CLIP>(m_owner.lock());
    if (!owner || !owner->m_view)
        return false;
    // The first argument is "this". When it is missing or holds no object, the function runs on
    // the clip it belongs to.
    pltUI_VALUE self = count > 0 && args[0].IsManaged() ? args[0] : pltUI_VALUE(std::shared_ptr<pltUI_OBJECT>(owner));
    // Action lists return no value, so the result is always undefined.
    if (result)
        *result = pltUI_VALUE();
    return pltUI_VIEW::RUNTIME::Run(*owner->m_view, m_function.actions, self, count > 0 ? args + 1 : nullptr,
                                    count > 0 ? count - 1 : 0);
}

bool pltUI_CLIP::GetMember(std::string_view name, pltUI_VALUE& out) const
{
    // Children come first, so a child named "x" hides the clip's own x.
    for (auto& child : m_children)
        if (child->m_node.name == name) {
            out = pltUI_VALUE(std::shared_ptr<pltUI_OBJECT>(child));
            return true;
        }
    struct NUMBER {
        const char* name;
        double value;
    };
    pltUI_FONT::LINE_METRICS text = m_node.kind == pltUI_NODE_TEXT ? Measure() : pltUI_FONT::LINE_METRICS{};
    const NUMBER numbers[] = {
        {"x", m_rect.left},
        {"y", m_rect.top},
        {"width", m_rect.width},
        {"height", m_rect.height},
        {"alpha", m_alpha},
        {"currentFrame", double(m_frame)},
        {"totalFrames", double(m_node.frames)},
    };
    for (const NUMBER& n : numbers)
        if (name == n.name) {
            out = pltUI_VALUE(n.value);
            return true;
        }
    if (name == "name") {
        out = pltUI_VALUE(std::string(m_node.name));
        return true;
    }
    if (name == "visible") {
        out = pltUI_VALUE(m_visible);
        return true;
    }
    if (m_node.kind == pltUI_NODE_TEXT && (name == "text" || name == "textWidth" || name == "textHeight")) {
        out =
            name == "text" ? pltUI_VALUE(m_text) : pltUI_VALUE(double(name == "textWidth" ? text.width : text.height));
        return true;
    }
    // Set members come before the movie's functions, so setting a member with a function's name
    // replaces that function for this clip.
    for (const MEMBER& m : m_members)
        if (m.name == name) {
            out = m.value;
            return true;
        }
    for (const auto& f : m_node.functions)
        if (f.name == name) {
            // A new function object is made for each lookup, so two lookups of the same function
            // are not the same by SameAs.
            auto* heap = m_children.get_allocator().resource();
            // In a const method the shared pointer is to a const object; the function needs one it
            // can pass on as "this".
            auto self = std::const_pointer_cast<pltUI_OBJECT>(shared_from_this());
            out = pltUI_VALUE(std::allocate_shared<pltUI_FUNCTION>(
                std::pmr::polymorphic_allocator<pltUI_FUNCTION>(heap), std::weak_ptr<pltUI_OBJECT>(self), f));
            return true;
        }
    return false;
}

bool pltUI_CLIP::SetMember(std::string_view name, const pltUI_VALUE& value)
{
    // Takes finite numbers only. Anything else returns false and leaves the field alone, so NaN or
    // infinity never gets into the layout.
    auto number = [&](float& field) {
        if (!value.IsNumber() || !std::isfinite(value.GetNumber()))
            return false;
        field = float(value.GetNumber());
        return true;
    };
    if (name == "x")
        return number(m_rect.left);
    if (name == "y")
        return number(m_rect.top);
    if (name == "width")
        return number(m_rect.width);
    if (name == "height")
        return number(m_rect.height);
    if (name == "alpha")
        return number(m_alpha);
    if (name == "visible") {
        // A boolean or a number sets it, where 0 hides the clip; a value of any other type hides
        // it too.
        m_visible = value.IsBool() ? value.GetBool() : value.IsNumber() && value.GetNumber() != 0.0;
        return true;
    }
    if (m_node.kind == pltUI_NODE_TEXT && name == "text") {
        m_text = value.ToText();
        return true;
    }
    // Refused here, since otherwise they would be stored as ordinary members that the built-in
    // ones hide.
    static const char* const kReadOnly[] = {"name", "currentFrame", "totalFrames", "textWidth", "textHeight"};
    for (const char* r : kReadOnly)
        if (name == r)
            return false;
    for (MEMBER& m : m_members)
        if (m.name == name) {
            m.value = value;
            return true;
        }
    m_members.push_back({std::string(name), value});
    return true;
}

void pltUI_CLIP::VisitMembers(pltUI_MEMBER_VISITOR& visitor) const
{
    // Copied first because the visitor may set members and so move the list. Only set members are
    // visited, not children, built-in properties or movie functions.
    std::vector<MEMBER> members(m_members.begin(), m_members.end());
    for (const MEMBER& m : members)
        visitor.Visit(m.name, m.value);
}

// Numbers lose their fraction, so 2.7 is frame 2, but they must lie from 1 to the last frame; NaN
// fails both tests and gives 0. Labels are matched against plain texts only, not wide ones.
int pltUI_CLIP::FrameOf(const pltUI_VALUE& frame) const
{
    if (frame.IsNumber()) {
        double n = frame.GetNumber();
        return n >= 1 && n <= m_node.frames ? int(n) : 0;
    }
    if (frame.IsString())
        for (const auto& l : m_node.labels)
            if (std::string_view(l.name) == frame.GetString())
                return l.frame;
    return 0;
}

void pltUI_CLIP::EnterFrame(int frame)
{
    // Set before the actions run, so they see the new frame as currentFrame and may themselves
    // jump elsewhere.
    m_frame = frame;
    if (!m_view)
        return;
    // Compared with the frame entered, not with m_frame, so a jump made by one list does not skip
    // the other lists of this frame.
    for (const auto& f : m_node.frameActions)
        if (f.frame == frame)
            pltUI_VIEW::RUNTIME::Run(
                *m_view, f.actions, pltUI_VALUE(std::const_pointer_cast<pltUI_OBJECT>(shared_from_this())), nullptr, 0);
}

// The timeline methods are tested first, so a movie function named "stop" is not reached through
// here. Any other name is looked up as a member and called with this clip as "this".
bool pltUI_CLIP::Invoke(std::string_view method, const pltUI_VALUE* args, size_t count, pltUI_VALUE* result)
{
    if (result)
        *result = pltUI_VALUE();
    if (method == "gotoAndPlay" || method == "gotoAndStop") {
        // With no argument or an unknown frame the call fails before anything changes, and the
        // clip goes on playing or standing as it did.
        int frame = count > 0 ? FrameOf(args[0]) : 0;
        if (frame == 0)
            return false;
        // Set before the frame's actions run, so that a stop among them has the last word.
        m_playing = method == "gotoAndPlay";
        EnterFrame(frame);
        return true;
    }
    if (method == "play" || method == "stop") {
        m_playing = method == "play";
        return true;
    }
    pltUI_VALUE function;
    // The lookup also finds child clips, which are objects but no functions, so display objects
    // are turned away.
    if (!GetMember(method, function) || !function.IsManaged() || function.IsDisplayObject())
        return false;
    std::vector<pltUI_VALUE> withThis{pltUI_VALUE(shared_from_this())};
    withThis.insert(withThis.end(), args, args + count);
    return function.Invoke("call", withThis.data(), withThis.size(), result);
}

void pltUI_CLIP::Step()
{
    // Moves on by one and wraps: with 5 frames, 3 goes to 4 and 5 goes to 1. A clip with one frame
    // never enters it again, so its actions do not repeat at each step.
    if (m_playing && m_node.frames > 1)
        EnterFrame(m_frame % m_node.frames + 1);
    // A copy: frame actions keep the tree but may release the view.
    auto children = std::vector<std::shared_ptr<pltUI_CLIP>>(m_children.begin(), m_children.end());
    for (auto& c : children)
        c->Step();
}

// The size of the whole text: the widest line and the sum of all line heights. Ascent and descent
// are those of the last line. Without a font everything stays at its default.
pltUI_FONT::LINE_METRICS pltUI_CLIP::Measure() const
{
    pltUI_FONT::LINE_METRICS total;
    if (!m_font)
        return total;
    size_t from = 0;
    while (true) {
        size_t end = m_text.find('\n', from);
        auto line = m_font->ShapeLine(std::string_view(m_text).substr(from, end - from), m_node.size);
        total.width = std::max(total.width, line.width);
        total.ascent = line.ascent;
        total.descent = line.descent;
        total.height += line.height;
        if (end == std::string::npos)
            break;
        // At most the text's length, where substr still gives an empty line; a text ending in a
        // line break therefore counts one more line.
        from = end + 1;
    }
    return total;
}

// Every line of the text (split at line breaks, the last one too, empty or
// not), shaped again only when the text, the font or the size changed.
const std::vector<pltUI_CLIP::SHAPED_LINE>& pltUI_CLIP::ShapedLines() const
{
    // Reached only from Display, which has checked that there is a font. The cache is mutable
    // because drawing is const.
    SHAPED_TEXT& shaped = m_shaped;
    if (!shaped.lines.empty() && shaped.fontSerial == m_font->GetSerial() && shaped.size == m_node.size &&
        shaped.text == m_text)
        return shaped.lines;
    shaped.lines.clear();
    size_t from = 0;
    while (from <= m_text.size()) {
        size_t end = m_text.find('\n', from);
        // The reference is used only until the next line is added, which may move the list.
        SHAPED_LINE& line = shaped.lines.emplace_back();
        line.metrics = m_font->ShapeLine(std::string_view(m_text).substr(from, end - from), m_node.size, &line.glyphs);
        if (end == std::string::npos)
            break;
        from = end + 1;
    }
    // The key is stored with the lines, so the next call can tell whether they still fit.
    shaped.text = m_text;
    shaped.fontSerial = m_font->GetSerial();
    shaped.size = m_node.size;
    return shaped.lines;
}

// Scales the alpha in the lowest byte and keeps the colour bits: 0x33669980 at 0.5 has 128 * 0.5 =
// 64 and gives 0x33669940.
uint32_t WithAlpha(uint32_t rgba, float alpha)
{
    float a = std::clamp(float(rgba & 0xFF) * alpha, 0.0f, 255.0f);
    return (rgba & 0xFFFFFF00u) | uint32_t(std::lround(a));
}

// Draws the clip and then its children over it. x, y and alpha are what the parents add up to;
// width and height size the clip's own content and do not scale the children.
void pltUI_CLIP::Display(pltUI_RENDERER& renderer, pltUI_FONT_CACHE& cache, float x, float y, float alpha) const
{
    // Leaves before any blend mode is pushed, so pushes and pops stay in pairs. The children are
    // skipped as well.
    if (!m_visible)
        return;
    // SetMember takes any finite alpha and GetMember gives it back unchanged; the limit to 0 to 1
    // applies only in drawing.
    alpha *= std::clamp(m_alpha, 0.0f, 1.0f);
    pltUI_RECT r{x + m_rect.left, y + m_rect.top, m_rect.width, m_rect.height};
    if (m_node.blend != pltUI_BLEND_NONE)
        renderer.PushBlendMode(m_node.blend);
    switch (m_node.kind) {
    case pltUI_NODE_RECT: renderer.FillRect(r, WithAlpha(m_node.color, alpha)); break;
    case pltUI_NODE_IMAGE:
        if (m_image)
            renderer.DrawImage(r, *m_image, alpha);
        break;
    case pltUI_NODE_VIDEO:
        if (m_video)
            m_video->Display(renderer, r, alpha);
        break;
    case pltUI_NODE_TEXT:
        if (m_font) {
            pltUI_RECT line = r;
            for (const SHAPED_LINE& shaped : ShapedLines()) {
                // An empty line draws nothing but still moves the next line down. Glyphs are
                // placed by the baseline, which lies the ascent below the line's top.
                if (!shaped.glyphs.empty())
                    cache.DrawLine(*m_font, m_node.size, WithAlpha(m_node.color, alpha), line.left,
                                   line.top + shaped.metrics.ascent, shaped.glyphs);
                line.top += shaped.metrics.height;
            }
        }
        break;
    case pltUI_NODE_CLIP:
    case pltUI_NODE_MASK: break;
    }
    // A mask child's content writes the mask; the children after it draw
    // inside it.
    bool masking = false;
    for (auto& c : m_children) {
        // Mask children do not go through Display, so their visibility and offset are handled
        // here. A hidden one is skipped and masks nothing.
        if (c->m_node.kind != pltUI_NODE_MASK) {
            c->Display(renderer, cache, r.left, r.top, alpha);
        } else if (c->m_visible) {
            renderer.BeginMask();
            // Drawn at full alpha whatever the parents' alpha is, so a fading clip does not fade
            // its mask.
            for (auto& part : c->m_children)
                part->Display(renderer, cache, r.left + c->m_rect.left, r.top + c->m_rect.top, 1.0f);
            renderer.EndMask();
            masking = true;
        }
    }
    // Ends the mask with this clip's children, so that it does not cut clips drawn after this one.
    if (masking)
        renderer.DisableMask();
    if (m_node.blend != pltUI_BLEND_NONE)
        renderer.PopBlendMode();
}

// Cuts the whole tree off from the view. Afterwards movie functions refuse to run and entering a
// frame only changes its number, while members can still be read and set.
void pltUI_CLIP::Detach()
{
    m_view = nullptr;
    for (auto& c : m_children)
        c->Detach();
}

}   // namespace

// Holds the definition for the view's lifetime. The viewport starts at the movie's own size, so
// one movie unit is one pixel until it is changed.
pltUI_VIEW::pltUI_VIEW(pltUI_MOVIE_DEF& def) : m_def(&def)
{
    def.AddRef();
    const pltUI_MOVIE_DATA& data = def.GetData();
    m_viewport.bufferWidth = m_viewport.width = int(data.width);
    m_viewport.bufferHeight = m_viewport.height = int(data.height);
}

pltUI_VIEW::~pltUI_VIEW()
{
    // Values the program still holds keep clips, which no longer reach a
    // view.
    if (m_root)
        static_cast<pltUI_CLIP&>(*m_root).Detach();
    // The clips go before the view's hold on the definition does, because their memory comes from
    // the heap in its data.
    m_root.reset();
    m_def->Release();
}

// The heap belongs to the definition, so all its views share it and objects made through a view do
// not end with that view.
pltUI_HEAP& pltUI_VIEW::GetHeap() const { return m_def->GetData().heap; }

// Runs frame 1 on the first call, then the timeline steps that are due, then the videos.
void pltUI_VIEW::Advance(float dt, int catchUp)
{
    // Actions may release the view between steps; this reference keeps it and its tree until the
    // last line.
    AddRef();
    pltUI_CLIP& root = RUNTIME::Root(*this);
    if (!m_started) {
        // Set before the actions run, so an Advance called from one of them does not start the
        // movie again.
        m_started = true;
        std::vector<pltUI_CLIP*> pending{&root};
        // Frame 1 of every clip, parents first.
        for (size_t i = 0; i < pending.size(); ++i) {
            pending[i]->EnterFrame(1);
            for (auto& c : pending[i]->m_children)
                pending.push_back(c.get());
        }
    }
    double frameTime = 1.0 / double(m_def->GetFrameRate());
    if (std::isfinite(dt) && dt > 0.0f)
        m_time += dt;
    // At 25 frames a second, 0.1 seconds gives 2 steps and keeps 0.02. With catchUp 0 only one
    // step is made and the remaining time is dropped, so a long pause does not cause a burst of
    // frames.
    int steps = int(std::min(m_time / frameTime, 1e6));
    int limit = 1 + std::max(catchUp, 0);
    if (steps > limit) {
        steps = limit;
        m_time = 0.0;
    } else {
        m_time -= steps * frameTime;
    }
    for (int i = 0; i < steps; ++i) {
        root.Step();
        ++m_frameCount;
    }
    // Videos keep their own time.
    if (m_def->GetData().hasVideo) {
        pltUI_RENDERER* renderer = m_def->m_loader->render.renderer;
        std::vector<pltUI_CLIP*> pending{&root};
        for (size_t i = 0; i < pending.size(); ++i) {
            // Called even when no timeline step was due, as a video has its own rate. A dt that is
            // not finite counts as 0, which still lets the first frame be written.
            if (pending[i]->m_video)
                pending[i]->m_video->Advance(std::isfinite(dt) ? dt : 0.0, catchUp, renderer);
            for (auto& c : pending[i]->m_children)
                pending.push_back(c.get());
        }
    }
    // Must stay last, since it may end the view.
    Release();
}

// Draws the current state without moving time. Without a renderer it does nothing; otherwise the
// glyph cache is told first, as the text drawn between the renderer's begin and end goes through
// it.
void pltUI_VIEW::Display()
{
    pltUI_RENDERER* renderer = m_def->m_loader->render.renderer;
    if (!renderer)
        return;
    pltUI_FONT_CACHE& cache = m_def->m_loader->fontCache;
    cache.BeginDisplay();
    renderer->BeginDisplay(m_viewport, m_def->GetWidth(), m_def->GetHeight(), m_backgroundAlpha);
    RUNTIME::Root(*this).Display(*renderer, cache, 0.0f, 0.0f, 1.0f);
    renderer->EndDisplay();
}

// Turns an event into a call of a function on the root clip, such as "onKeyDown". The result tells
// whether the root had that function and it ran, so false also means the movie does not handle the
// event.
bool pltUI_VIEW::HandleEvent(const pltUI_EVENT& event)
{
    const char* handler = nullptr;
    std::vector<pltUI_VALUE> args;
    switch (event.type) {
    case pltUI_EVENT_MOUSE_MOVE: handler = "onMouseMove"; break;
    case pltUI_EVENT_MOUSE_DOWN: handler = "onMouseDown"; break;
    case pltUI_EVENT_MOUSE_UP: handler = "onMouseUp"; break;
    case pltUI_EVENT_KEY_DOWN: handler = "onKeyDown"; break;
    case pltUI_EVENT_KEY_UP: handler = "onKeyUp"; break;
    case pltUI_EVENT_CHAR: handler = "onChar"; break;
    }
    if (!handler)
        return false;
    // Relies on the mouse types having the lowest values in the enum. Mouse handlers get x, y and
    // the mouse index, the others one number.
    if (event.type <= pltUI_EVENT_MOUSE_UP)
        args = {pltUI_VALUE(double(event.x)), pltUI_VALUE(double(event.y)), pltUI_VALUE(double(event.mouseIndex))};
    else if (event.type == pltUI_EVENT_CHAR)
        args = {pltUI_VALUE(double(event.charCode))};
    else
        args = {pltUI_VALUE(double(event.keyCode))};
    return Invoke(handler, args.data(), args.size());
}

// Paths start at the root clip, so an empty path gives the root itself.
bool pltUI_VIEW::GetVariable(std::string_view path, pltUI_VALUE& out) const
{
    return RUNTIME::Resolve(*this, path, pltUI_VALUE(m_root), out);
}

// Setting "menu.title.text" finds "menu.title" and sets its "text". Objects on the way are not
// created: if "menu" is missing, the call fails. An empty name, as in "menu.", is refused.
bool pltUI_VIEW::SetVariable(std::string_view path, const pltUI_VALUE& value)
{
    pltUI_VALUE object;
    std::string_view member;
    return RUNTIME::Split(*this, path, pltUI_VALUE(m_root), object, member) && !member.empty() &&
           object.SetMember(member, value);
}

// Finds the object in the same way as SetVariable. The local value keeps that object alive during
// the call, even if the method removes it from where it was found.
bool pltUI_VIEW::Invoke(std::string_view path, const pltUI_VALUE* args, size_t count, pltUI_VALUE* result)
{
    pltUI_VALUE object;
    std::string_view member;
    return RUNTIME::Split(*this, path, pltUI_VALUE(m_root), object, member) && !member.empty() &&
           object.Invoke(member, args, count, result);
}

pltUI_VALUE pltUI_VIEW::CreateObject() const { return pltUI_VALUE(pltUiCreateObject(&GetHeap())); }

pltUI_VALUE pltUI_VIEW::CreateArray() const { return pltUI_VALUE(pltUiCreateArray(&GetHeap())); }

// The root is built after the view's constructor, because the clips ask the view for its
// definition and heap. Node 0 is the root. Frame 1 runs only at the first Advance, so the program
// can set variables before any action sees them.
pltUI_VIEW* pltUI_MOVIE_DEF::CreateInstance()
{
    auto* view = new pltUI_VIEW(*this);
    view->m_root = pltUI_VIEW::RUNTIME::Build(*view, *m_data, *m_loader, 0, nullptr);
    return view;
}
