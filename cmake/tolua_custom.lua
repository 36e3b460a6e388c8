-- tolua++ customization (loaded with -L before parsing).
-- Filled in by the script layer: LUA_FUNCTION handlers, engine-object pushes.
_basic['LUA_FUNCTION'] = 'function'
_basic_ctype['function'] = 'int'
