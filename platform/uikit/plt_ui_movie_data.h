// What a movie file holds once read: the display tree of clip records,
// their timelines, functions and frame actions, and the fonts. Shared by
// the reader (plt_ui_movie_file.cpp) and the runtime (plt_ui_view.cpp);
// nothing outside the kit reads it but the fuzz target and the tests.
#pragma once

#include <memory>
#include <memory_resource>
#include <string>
#include <vector>

#include "platform/uikit/plt_ui_movie.h"

enum pltUI_NODE_KIND : uint8_t {
    pltUI_NODE_CLIP,
    pltUI_NODE_RECT,
    pltUI_NODE_IMAGE,
    pltUI_NODE_TEXT,
    pltUI_NODE_MASK,   // a clip whose content masks the clips after it in its parent
    pltUI_NODE_VIDEO,
};

// An operand of an action.
struct pltUI_EXPR {
    enum KIND : uint8_t {
        LITERAL,   // literal
        ARG,       // argument arg, then the members of path ("$0.num1")
        PATH,      // a variable by path, from "this" or from "_level0"
        THIS,
        NEW_ARRAY,   // a new empty array each time it is read ("[]")
    };
    KIND kind = LITERAL;
    int arg = 0;
    pltUI_VALUE literal;
    std::pmr::string path;

    explicit pltUI_EXPR(std::pmr::memory_resource* heap) : path(heap) {}
};

struct pltUI_ACTION {
    enum OP : uint8_t {
        SET,        // set target (a path whose last step is the member) to args[0]
        GOTO,       // the clip at target goes to frame or label args[0] and plays
        STOP,       // the clip at target stops
        PLAY,       // the clip at target plays
        EXTERNAL,   // the external interface's method target with args
        CALL,       // the function at target with args
    };
    OP op = SET;
    int line = 0;
    std::pmr::string target;
    std::pmr::vector<pltUI_EXPR> args;

    explicit pltUI_ACTION(std::pmr::memory_resource* heap) : target(heap), args(heap) {}
};

using pltUI_ACTION_LIST = std::pmr::vector<pltUI_ACTION>;

struct pltUI_NODE {
    struct LABEL {
        std::pmr::string name;
        int frame;
        int line;
    };
    struct FUNCTION {
        std::pmr::string name;
        pltUI_ACTION_LIST actions;
    };
    struct FRAME_ACTIONS {
        int frame;
        int line;
        pltUI_ACTION_LIST actions;
    };

    pltUI_NODE_KIND kind = pltUI_NODE_CLIP;
    int line = 0;
    int parent = -1;
    std::pmr::string name;
    std::pmr::vector<int> children;
    pltUI_RECT rect;
    bool visible = true;
    float alpha = 1.0f;
    uint32_t color = 0xFFFFFFFF;
    pltUI_BLEND_MODE blend = pltUI_BLEND_NONE;   // none: the enclosing mode
    bool holdsMask = false;                      // one of the children is a mask
    std::pmr::string image;                      // image name (image), video file (video)
    bool loop = false;                           // the video starts again at its end (video)
    std::pmr::string font;                       // font name (text)
    float size = 12.0f;                          // text size in pixels (text)
    std::pmr::string text;                       // initial text (text)
    int frames = 1;
    std::pmr::vector<LABEL> labels;
    std::pmr::vector<FUNCTION> functions;
    std::pmr::vector<FRAME_ACTIONS> frameActions;

    explicit pltUI_NODE(std::pmr::memory_resource* heap)
        : name(heap), children(heap), image(heap), font(heap), text(heap), labels(heap), functions(heap),
          frameActions(heap)
    {
    }
};

struct pltUI_MOVIE_DATA {
    pltUI_HEAP& heap;
    std::string fileName;
    float width = 640.0f;
    float height = 480.0f;
    float frameRate = 30.0f;
    std::pmr::vector<pltUI_NODE> nodes;   // nodes[0] is _level0
    bool hasVideo = false;                // a node is a video
    std::vector<std::shared_ptr<pltUI_FONT>> fonts;

    explicit pltUI_MOVIE_DATA(pltUI_HEAP& h) : heap(h), nodes(&h) {}
};

// The services installed on a loader; its definitions keep it alive.
struct pltUI_LOADER_STATE {
    pltUI_DISK_FILE_OPENER disk;
    pltUI_FILE_OPENER* opener = &disk;
    pltUI_IMAGE_CREATOR* images = nullptr;
    pltUI_URL_BUILDER* urls = nullptr;
    pltUI_TRANSLATOR* translator = nullptr;
    pltUI_RENDER_CONFIG render;
    pltUI_FONT_CACHE fontCache;
    std::shared_ptr<pltUI_FONT_LIB> fontLib;
    std::shared_ptr<pltUI_FONT_MAP> fontMap;
};
