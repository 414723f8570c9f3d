-- Prepares a copy of the kit's 8-track session (../shared/tools/ardour/build_session.lua) for the
-- stem-export runs of docs/validation.md, headlessly (ardour7-lua): S_MODE=delays sets every
-- instance's two delays by hand to what Align finds for the kit's offsets (3000 - offset
-- samples), S_MODE=remove takes every plug-in out. Then it saves the session.
-- Environment: S_DIR, S_NAME; S_PL, S_PR: Ardour's index of the plug-in's "Delay Slider 1" and
-- "Delay Slider 2" (VST3: 3 and 4, VST2: 6 and 7).
function log (...) local t = {} for i, v in ipairs ({...}) do t[#t+1] = tostring (v) end io.stderr:write (table.concat (t, "\t") .. "\n") end
local be = AudioEngine:set_backend ("None (Dummy)", "", "")
be:set_device_name ("Silence")
local s = load_session (os.getenv ("S_DIR"), os.getenv ("S_NAME"))
log ("loaded", s ~= nil)
local mode = os.getenv ("S_MODE")
local PL, PR = tonumber (os.getenv ("S_PL") or "3"), tonumber (os.getenv ("S_PR") or "4")
local delays = { 3000, 2963, 2880, 2520, 2000, 1750, 599, 0 }
local i = 0
for r in Session:get_routes ():iter () do
  if not r:to_track ():isnil () then
    i = i + 1
    local p = r:nth_plugin (0)
    if not p:isnil () then
      if mode == "remove" then
        log (r:name (), "removed", r:remove_processor (p, nil, true) == 0)
      else
        local v = delays[i] / 240000.0   -- a delay is stored as samples / 240000
        log (r:name (), "delay", delays[i], ARDOUR.LuaAPI.set_processor_param (p, PL, v), ARDOUR.LuaAPI.set_processor_param (p, PR, v))
      end
    end
  end
end
Session:save_state ("", false, false, false, false, false)
log ("saved")
os.exit (0)
