// A script's dofile, loadfile, package.searchpath and require's Lua file searcher give what Lua
// 5.2's own give (results, errors and the names tried), compared call for call with the Lua
// library's over files of a folder: where the sandbox loads text only from regular files, what
// such a file gives is what Lua makes of it. A search whose names would outgrow the instruction
// budget stops before it makes them.

#include "support/LuaComparison.h"
#include "support/LuaScripts.h"

#include <gtest/gtest.h>

namespace
{
/** The folder's files: what each holds. */
const struct
{
    const char* name;
    const char* text;
} chunkFiles[] = {
    { "values.lua", "return 'a', nil, 3" },
    { "empty.lua", "" },
    { "args.lua", "return select ('#', ...), ..." },
    { "error.lua", "local x = 1\nerror ('boom')" },
    { "object.lua", "error (setmetatable ({}, { __tostring = function () return 'an object' end }))" },
    { "plain.lua", "error ('plain', 0)" },
    { "broken.lua", "x = = 1" },
    { "hash.lua", "#!/usr/bin/env lua\nerror ('on line two')" },
    { "hashOnly.lua", "#!/usr/bin/env lua" },
    { "hashReturn.lua", "#x\rerror (1)" },
    { "hashMarked.lua", "\xef\xbb\xbf#!x\nreturn 5" },
    { "hashBinary.lua", "#!x\n\x1bLua" },
    { "yields.lua", "local v = coroutine.yield ('paused') return 'resumed ' .. v" },
    { "mod.lua", "return { ... }" },
    { "a/b.lua", "return ..." },
};

struct ChunkFolder
{
    ChunkFolder()
    {
        for (const auto& file : chunkFiles)
            folder.write (file.name, file.text);
    }

    std::string path() const { return folder.get().getFullPathName().toStdString(); }

    fixtures::ScriptFolder folder;
};
} // namespace

TEST (ScriptChunkLoading, DofileAndLoadfileGiveLuasOwnResultsAndErrors)
{
    ChunkFolder files;
    fixtures::TwoInterpreters both;
    ASSERT_TRUE (both.script.isOpen());
    ASSERT_TRUE (both.define ("F = " + fixtures::luaQuoted (files.path())));

    const char* const calls[] = {
        "dofile (F .. '/values.lua')",
        "select ('#', dofile (F .. '/values.lua', 'more'))",
        "dofile (F .. '/empty.lua')",
        "dofile (F .. '/args.lua')",
        "dofile (F .. '/error.lua')",
        "dofile (F .. '/object.lua')",
        "dofile (F .. '/plain.lua')",
        "dofile (F .. '/broken.lua')",
        "dofile (F .. '/hash.lua')",
        "dofile (F .. '/hashOnly.lua')",
        "dofile (F .. '/hashReturn.lua')",
        "dofile (F .. '/hashMarked.lua')",
        "(function () local co = coroutine.wrap (function (x) return x, dofile (F .. '/yields.lua') end) "
        "return co ('first'), co ('now') end) ()",
        "dofile ({})",
        "dofile (F .. '/error.lua', {})",
        "loadfile (F .. '/broken.lua')",
        "loadfile (F .. '/hashBinary.lua', 't')",
        "select (2, pcall (loadfile (F .. '/hash.lua')))",
        "loadfile (F .. '/values.lua', 't', {}) ()",
        "loadfile (F .. '/args.lua') (1, nil)",
    };

    for (const char* call : calls)
        EXPECT_EQ (both.ours (call), both.lua (call)) << call;
}

TEST (ScriptChunkLoading, SearchpathAndTheFileSearcherGiveLuasOwnNamesAndMessages)
{
    ChunkFolder files;
    fixtures::TwoInterpreters both;
    ASSERT_TRUE (both.script.isOpen());
    ASSERT_TRUE (both.define ("F = " + fixtures::luaQuoted (files.path())
                              + " package.path = F .. '/?.lua;' .. F .. '/?/init.lua'"
                              // Lua's C searchers, which the sandbox has not, go from Lua's own.
                              + " package.searchers[4] = nil package.searchers[3] = nil"));

    const char* const calls[] = {
        // Templates in order, empty ones skipped; '?' is the name with each separator replaced.
        "package.searchpath ('values', F .. '/?.lua')",
        "package.searchpath ('a.b', F .. '/?.x;;' .. F .. '/?.lua')",
        "package.searchpath ('a.b', F .. '/?.x;' .. F .. '/?/init.lua;;')",
        "package.searchpath ('a_b', F .. '/?.lua', '_')",
        "package.searchpath ('a::b', F .. '/?.lua', '::')",
        "package.searchpath ('a.b', F .. '/?.lua', '')",
        "package.searchpath ('a.b', F .. '/?.lua', '.', '')",
        "package.searchpath ('a.b', F .. '/?.lua', '.', '//')",
        "package.searchpath ('a.b.c', 'x?y;?', '.b', '!!')",
        "package.searchpath ('v', F .. '/?alues.lua;?;?.?')",
        "package.searchpath ('a', '')",
        "package.searchpath ('a', ';;;')",
        "package.searchpath ('a\\0b', 'p\\0q;?')",
        "package.searchpath ('%a', F .. '/%?.lua;%1')",
        "package.searchpath (1, 2)",
        "package.searchpath ('a', F)",
        "package.searchpath ()",
        "package.searchpath ('a')",
        "package.searchpath ('a', 'b', {})",
        "package.searchpath ('a', 'b', '.', {})",
        // require's searcher for Lua files, and require through it.
        "package.searchers[2] ('nothing')",
        "package.searchers[2] ('broken')",
        "(function (f, name) return type (f), name end) (package.searchers[2] ('a.b'))",
        "(function () local path = package.path package.path = nil "
        "local r = { pcall (package.searchers[2], 'x') } package.path = path return table.unpack (r) end) ()",
        "table.concat (require ('mod'), ' ')",
        "require ('a.b')",
        "require ('broken')",
        "require ('nothing')",
        "require ('a.nothing')",
        "require ('error')",
        "require ('empty'), package.loaded.empty",
        "(function () package.preload.pre = function (...) return ... end return require ('pre') end) ()",
        "(function () package.path = 42 return pcall (require, 'nothing') end) ()",
    };

    for (const char* call : calls)
        EXPECT_EQ (both.ours (call), both.lua (call)) << call;
}

TEST (ScriptChunkLoading, ASearchOfMoreNamesThanTheBudgetHoldsStopsBeforeItMakesThem)
{
    // Names of ten gigabytes, and a hundred thousand names to ask the system about: each search
    // is charged its names before it makes one, and stops with the budget's error.
    const char* const searches[] = {
        "package.searchpath (string.rep ('n', 100000), string.rep ('?', 100000))",
        "package.searchpath ('x', string.rep ('/nowhere/?;', 100000))",
        "package.searchpath (string.rep ('a.', 50000), '?', '.', string.rep ('/', 50000))",
    };

    for (const char* search : searches)
    {
        SCOPED_TRACE (search);
        fixtures::ScriptMachine rig (std::string ("x = ") + search + "\nfunction OnNote (c, p, v) Note (c, p, v) end");
        EXPECT_EQ (rig.machine, nullptr);
        EXPECT_TRUE (rig.error.contains ("stopped: the script ran longer than 1000000 Lua instructions")) << rig.error;
    }
}
