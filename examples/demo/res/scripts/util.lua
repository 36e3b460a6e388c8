-- Found through the start-up script's folder on the Lua search path.
local M = {}

function M.wrap(x, limit)
    if limit <= 0 then return 0 end
    while x >= limit do x = x - limit end
    return x
end

return M
