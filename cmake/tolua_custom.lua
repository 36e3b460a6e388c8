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
-- Raw Lua access from a .pkg is documented in LuaGlue.h (lua_State*
-- parameters, lua_Object results, hand-written functions registered with
-- $< ... $>). Generator-time additions from a .pkg: ##vorn_object_types{...}
-- and ##vorn_value_types{...} (see below).

---------------------------------------------------------------------------
-- 1. Script handlers
_basic['LUA_FUNCTION'] = 'function'
_basic_ctype['function'] = 'int'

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
  'CCArmature', 'CCBone', 'CCArmatureAnimation', 'CCArmatureDataManager',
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
