-- The simulated truck of the demo and of the truck-in-a-box tests, applied over
-- demo-store.sql: a J1939 wheel speed of 3600 pulses per km, the granular material
-- 0.5 kg per auger revolution at 200 kg/km on an auger of 50 pulses per revolution and
-- 500 RPM at full flow, the prewet at 30 L per tonne on a pump of 20 ml and 50 pulses a
-- revolution and 500 RPM, the auger, the prewet pump and the tow plough's direct pump in
-- closed loop with gain 150 (at the store's 10 a pump takes half a minute to follow a
-- change of speed; the tow plough's direct liquid has no displacement until the operator
-- calibrates it), the spinner
-- at spread width 5 (50 %). A blast spreads the granular material at
-- 300 kg/km (at 36 km/h the auger's duty near 90 %) while "BlastRequest" is held and
-- runs on for 5 s after its release. The operator has switched the spreader on:
-- every control state is "spreading". Each proportional output spans the valve's whole duty
-- (0 to 100 %), so the duty on the bus is the controller's own.
-- The speed source is the display's setting, kept in the store like its others.
INSERT OR REPLACE INTO sysvar (id, value, type, commit_delay_secs, category) VALUES ('Config_SpdType', '2', 'int32', 0, 2);
UPDATE sysvar SET value = '3600' WHERE id = 'Config_AxlePulses_pulses_km';
UPDATE sysvar SET value = '0.5' WHERE id = 'Config_GranularDisplacement_0_kg_rev';
UPDATE sysvar SET value = '50' WHERE id = 'Config_AugerPulsesPerRevolution';
UPDATE sysvar SET value = '500' WHERE id = 'Config_AugerForwardMaxRPM';
UPDATE sysvar SET value = '150' WHERE id = 'Config_AugerClosedLoopGain';
UPDATE sysvar SET value = '150' WHERE id = 'Config_TP_DirectClosedLoopGain';
UPDATE sysvar SET value = '200.0' WHERE id = 'GranularSet_kg_km';
UPDATE sysvar SET value = '300.0' WHERE id = 'Config_GranularBlastRate_0_kg_km';
UPDATE sysvar SET value = '5' WHERE id = 'Config_AugerBlastTime_s';
UPDATE sysvar SET value = '1' WHERE id = 'AugerControlState';
UPDATE sysvar SET value = '20.0' WHERE id = 'Config_PrewetDisplacement_0_ml_rev';
UPDATE sysvar SET value = '500' WHERE id = 'Config_PrewetMaxRPM';
UPDATE sysvar SET value = '50' WHERE id = 'Config_PrewetPulsesPerRevolution';
UPDATE sysvar SET value = '30.0' WHERE id = 'PrewetSet_L_Tonne';
UPDATE sysvar SET value = '150' WHERE id = 'Config_PrewetClosedLoopGain';
UPDATE sysvar SET value = '1' WHERE id = 'PrewetControlState';
UPDATE sysvar SET value = '5' WHERE id = 'SpreadWidth';
UPDATE sysvar SET value = '1' WHERE id = 'SpinnerControlState';
UPDATE sysvar SET value = '22 serialization::archive 18 0 0 1 0 0 0 5 Auger 0 0 0 100' || char(10)
    WHERE id = 'AugerForwardOutputs';
UPDATE sysvar SET value = '22 serialization::archive 18 0 0 2 0 0 0 11 Prewet Pump 0 0 0 100 7 Spinner 0 100' || char(10)
    WHERE id = 'PrewetOutputs';
UPDATE sysvar SET value = '22 serialization::archive 18 0 0 1 0 0 0 7 Spinner 0 0 0 100' || char(10)
    WHERE id = 'Spinner1Outputs';
UPDATE sysvar SET value = '22 serialization::archive 18 0 0 1 0 0 0 9 Tow Auger 0 0 0 100' || char(10)
    WHERE id = 'TowPlowAugerOutputs';
