-- tolua++ customization for vorn, loaded with -L before any .pkg is parsed.
-- It teaches the generator five things; the C side of each lives in
-- engine/script/LuaGlue.h, which every generated file includes first.
--
-- 1. LUA_FUNCTION: an argument declared with this type must be a Lua
--    function; the glue checks it with tolua_isfunction and turns it into a
--    script handler with tolua_tofunction (the receiver owns the handler).
-- 2. Integer parameters (int, unsigned, short, long, char, intNN_t, ...) are
--    converted through tolua_tointeger: double -> int64 (NaN -> 0, clamped),
--    then the generated cast narrows it modulo 2^N. A plain C cast of an
--    out-of-range double would be undefined behaviour.
-- 3. Engine objects (every class that derives, directly or not, from
--    CCObject) are pushed through the object-identity table
--    (vorn_tolua_pushobject), so one native object is one script object.
--    Value types keep tolua++'s own form (returned by value: copied to the
--    heap and handed to the garbage collector; other non-object classes:
--    plain user values).
-- 4. Value types made by scripts (CCPoint:new, CCPoint(...)) are collected.
-- 5. Every generated file includes engine/script/LuaGlue.h.
-- 6. Cheaper generated methods (same results and error texts): a method is
--    registered as a closure holding the metatable of its self type, so the
--    self check is a metatable comparison before tolua++'s full check (which
--    still decides derived types, nil and every failure); tolua_tousertype
--    is inlined for user values.
-- Raw Lua access from a .pkg is documented in LuaGlue.h (lua_State*
-- parameters, lua_Object results, hand-written functions registered with
-- $< ... $>). Generator-time additions from a .pkg: ##vorn_object_types{...}
-- and ##vorn_value_types{...} (see below).

---------------------------------------------------------------------------
-- 1. Script handlers
_basic['LUA_FUNCTION'] = 'function'
_basic_ctype['function'] = 'int'

---------------------------------------------------------------------------
-- 1b. Strings. A `const char*` parameter refuses nil (tolua++'s own string
-- check lets nil through as NULL): the kind 'cstring' makes the generator
-- emit tolua_iscstring / tolua_tocstring / tolua_pushcstring (and the array
-- and field forms), defined in LuaGlue.h. Numbers still pass, as before.
_basic['char*'] = 'cstring'
_basic['_cstring'] = 'cstring'
_basic_ctype['cstring'] = 'const char*'

---------------------------------------------------------------------------
-- 2. Integers. The kind 'integer' makes the generator emit
-- tolua_isinteger / tolua_tointeger / tolua_pushinteger (and the array and
-- field forms); they check and push like numbers.
local integer_types = {
  'char', 'int', 'short', 'long', 'unsigned', 'signed',
  'int8_t', 'uint8_t', 'int16_t', 'uint16_t', 'int32_t', 'uint32_t',
  'int64_t', 'uint64_t', 'size_t', 'ssize_t', 'intptr_t', 'uintptr_t',
  'GLint', 'GLuint', 'GLenum', 'GLubyte', 'GLshort', 'GLushort', 'GLsizei',
}
for _, t in ipairs(integer_types) do
  _basic[t] = 'integer'
end
_basic_ctype['integer'] = 'lua_Number'

-- A few generator decisions test for the kind 'number' (pointers to
-- numbers become user data or returned values, operator[] needs a numeric
-- index). Run those with integers seen as numbers.
local function integers_as_numbers(fn)
  return function(...)
    local saved = isbasic
    isbasic = function(t)
      local b, ct = saved(t)
      if b == 'integer' then return 'number', _basic_ctype['number'] end
      return b, ct
    end
    local ok, a, b, c = pcall(fn, ...)
    isbasic = saved
    if not ok then error(a, 0) end
    return a, b, c
  end
end
classDeclaration.checktype = integers_as_numbers(classDeclaration.checktype)
Operator = integers_as_numbers(Operator)

---------------------------------------------------------------------------
-- 3. Engine objects.
-- Names of the engine's CCObject-derived classes. A class declared in a
-- .pkg whose base chain reaches one of them is an object too. A .pkg that
-- pushes a CCObject-derived type it does not declare as a class adds it
-- with a generator-time line:   ##vorn_object_types{'MyNode', 'MyLayer'}
vorn_object_type_names = {}
function vorn_object_types(names)
  for _, n in ipairs(names) do vorn_object_type_names[n] = true end
  return ''
end
vorn_object_types{
  'CCObject', 'CCNode', 'CCLayer', 'CCScene', 'CCLayerColor', 'CCLayerGradient',
  'CCSprite', 'CCSpriteBatchNode', 'CCSpriteFrame', 'CCTexture2D', 'CCTextureCache',
  'CCLabelTTF', 'CCLabelBMFont', 'CCLabelAtlas', 'CCMenu', 'CCMenuItem',
  'CCMenuItemImage', 'CCMenuItemLabel', 'CCMenuItemSprite', 'CCClippingNode',
  'CCDrawNode', 'CCProgressTimer', 'CCParticleSystem', 'CCParticleSystemQuad',
  'CCDirector', 'CCScheduler', 'CCNotificationCenter', 'CCTouch', 'CCEvent',
  'CCString', 'CCArray', 'CCDictionary', 'CCInteger', 'CCFloat', 'CCDouble', 'CCBool',
  'CCAction', 'CCActionInterval', 'CCActionInstant', 'CCFiniteTimeAction',
  'CCActionManager', 'CCSequence', 'CCSpawn', 'CCRepeat', 'CCRepeatForever',
  'CCCallFunc', 'CCCallFuncN', 'CCDelayTime', 'CCMoveTo', 'CCMoveBy', 'CCScaleTo',
  'CCScaleBy', 'CCRotateTo', 'CCRotateBy', 'CCFadeIn', 'CCFadeOut', 'CCFadeTo',
  'CCTableViewCell', 'CCScrollView', 'CCTableView', 'CCControl', 'CCControlButton',
  'CCScale9Sprite', 'CCEditBox', 'CCBAnimationManager', 'CCBFile', 'CCBReader',
  'CCArmature', 'CCBone', 'CCArmatureAnimation',
  'CCComponent', 'CCHttpRequest', 'CCImage', 'CCRenderTexture',
}

local function bare_type(t)
  t = string.gsub(t, 'const%s+', '')
  t = string.gsub(t, '[%s%*&]+$', '')
  t = string.gsub(t, '^%s+', '')
  return t
end

function vorn_is_object_type(t)
  t = bare_type(t)
  local seen = {}
  while t and t ~= '' and not seen[t] do
    if vorn_object_type_names[t] then return true end
    seen[t] = true
    local c = _global_classes[t]
    if not c then
      -- a class declared inside a namespace or module is keyed by its full name
      local _, _, short = string.find(t, '::([%w_]+)$')
      if short and vorn_object_type_names[short] then return true end
      return false
    end
    local base = (c.btype and c.btype ~= '') and c.btype or c.base
    t = base and bare_type(base) or nil
  end
  return false
end

local tolua_get_push_function = get_push_function
function get_push_function(t)
  local explicit = _push_functions[t] or _push_functions[bare_type(t)]
  if explicit then return explicit end
  if vorn_is_object_type(t) then return 'vorn_tolua_pushobject' end
  return tolua_get_push_function(t)
end

---------------------------------------------------------------------------
-- Value types made by scripts. tolua++'s `T:new(...)` leaves the copy to
-- the script to delete (and most scripts never do); for these plain value
-- types `new`, `new_local` and the call form `T(...)` all make a copy that
-- the garbage collector frees. Declare no destructor for them in a .pkg (a
-- script `delete` would free it twice). More names: ##vorn_value_types{...}
vorn_value_type_names = {}
function vorn_value_types(names)
  for _, n in ipairs(names) do vorn_value_type_names[n] = true end
  return ''
end
vorn_value_types{
  'CCPoint', 'CCSize', 'CCRect', 'ccColor3B', 'ccColor4B', 'ccColor4F',
  'ccBlendFunc', 'ccVertex3F', 'ccTex2F', 'Transform2D',
}

local tolua_function_register = classFunction.register
function classFunction:register(pre)
  if self.name == 'new' and self:check_public_access() and self.parent
     and vorn_value_type_names[bare_type(self.parent.type or '')]
     and not self.parent.flags.pure_virtual then
    output(pre..'tolua_function(tolua_S,"new",'..self.cname..'_local);')
    output(pre..'tolua_function(tolua_S,"new_local",'..self.cname..'_local);')
    output(pre..'tolua_function(tolua_S,".call",'..self.cname..'_local);')
    return
  end
  return tolua_function_register(self, pre)
end

---------------------------------------------------------------------------
-- Every generated file includes the glue header (an explicit
-- $#include "engine/script/LuaGlue.h" in a .pkg is harmless).
function preprocess_hook(p)
  p.code = '\n$#include "engine/script/LuaGlue.h"\n' .. p.code
end

---------------------------------------------------------------------------
-- 6. Cheaper generated methods.
-- The type a function's generated self check names (tolua_isusertype on
-- argument 1), or false: no self (new, static, free functions) or a custom
-- check function.
local function vorn_self_check_type(f)
  local c = f.parent
  if not c or c.classtype ~= 'class' or f.name == 'new' then return false end
  if strfind(f.mod or '', '^%s*static') then return false end
  if get_is_function(c.type) ~= 'tolua_isusertype' then return false end
  if f.const ~= '' then return 'const ' .. c.type end
  return c.type
end

local function vorn_is_function_feature(f)
  local mt = getmetatable(f)
  return mt == classFunction or mt == classOperator
end

-- Decides, once per class and before any of its functions is written (the
-- writer strips 'static' from mod), which functions take the fast check.
-- Overloads share one name: the last registration wins and the others are
-- called from it directly, inside its closure. So a function may compare
-- with the closure's metatable only when it names the same self type as
-- the overload that is registered last.
local function vorn_plan_methods(c)
  if c._vorn_planned then return end
  c._vorn_planned = true
  local registered = {}
  local i = 1
  while c[i] do
    local f = c[i]
    if vorn_is_function_feature(f) then
      f._vorn_self = vorn_self_check_type(f)
      if f:check_public_access() then registered[f.lname] = f end
    end
    i = i + 1
  end
  i = 1
  while c[i] do
    local f = c[i]
    if vorn_is_function_feature(f) then
      local r = registered[f.lname]
      f._vorn_fast = f._vorn_self and r and r._vorn_self == f._vorn_self or false
    end
    i = i + 1
  end
end

local tolua_function_supcode = classFunction.supcode
function classFunction:supcode(local_constructor)
  if self.parent and self.parent.classtype == 'class' then vorn_plan_methods(self.parent) end
  if not self._vorn_fast then return tolua_function_supcode(self, local_constructor) end
  local plain_output = output
  local wanted = '"' .. self._vorn_self .. '"'
  local done = false
  -- (The generator's loader rewrites every "...)" in this file into an
  -- `arg` table, so the wrapper takes its arguments as a table.)
  local function filter(args)
    local line = args[1]
    if not done and args.n == 1 and type(line) == 'string' then
      local a, b, lead, t = strfind(line, '^(%s*!)tolua_isusertype%(tolua_S,1,("[^"]*"),0,&tolua_err%)')
      if a and t == wanted then
        done = true
        return plain_output(lead .. 'vorn_tolua_isself(tolua_S,' .. t .. ',&tolua_err)' .. strsub(line, b + 1))
      end
    end
    return plain_output(unpack(args, 1, args.n))
  end
  output = function(...)
    return filter(arg)
  end
  local ok, err = pcall(tolua_function_supcode, self, local_constructor)
  output = plain_output
  if not ok then error(err, 0) end
end

local tolua_method_register = classFunction.register
function classFunction:register(pre)
  if self.parent and self.parent.classtype == 'class' then vorn_plan_methods(self.parent) end
  if self._vorn_self and self:check_public_access() then
    output(pre .. 'vorn_tolua_method(tolua_S,"' .. self.lname .. '",vorn_tolua_guarded<' .. self.cname .. '>,"' .. self._vorn_self .. '");')
    return
  end
  return tolua_method_register(self, pre)
end

local tolua_get_to_function = get_to_function
function get_to_function(t)
  local fn = tolua_get_to_function(t)
  if fn == 'tolua_tousertype' then return 'vorn_tolua_tousertype' end
  return fn
end
