-- The demo store of the persistence daemon: the settings table with one row
-- per setting. Run: sqlite3 config.db < demo-store.sql
--
-- type               the value's type; the value is its text form (numbers
--                    as written, containers as boost text archives)
-- commit_delay_secs  -1 never written back, 0 written at once, n written n
--                    seconds after a change
-- category           the import group of the row (0 to 4)
BEGIN TRANSACTION;
CREATE TABLE sysvar (
    id TEXT PRIMARY KEY NOT NULL,
    value TEXT,
    type TEXT NOT NULL,
    commit_delay_secs INTEGER NOT NULL DEFAULT 0,
    category INTEGER NOT NULL DEFAULT 0
);
INSERT INTO sysvar (id, value, type, commit_delay_secs, category) VALUES
    ('FatalSystemError', '0', 'bool', 0, 0),
    ('ProperTrellidonShutdown', '1', 'bool', 0, 0),
    ('Config_DemoMode', '0', 'bool', -1, 0),
    ('Config_WiredEventLoggingMode', '0', 'int32', 0, 2),
    ('Config_WirelessEventLoggingMode', '1', 'int32', 0, 2),
    ('Config_DriverIDMode', '0', 'int32', 0, 2),
    ('Config_SpinnerAlarmLevel', '2', 'int32', 0, 1),
    ('Config_TruckName', 'Truck 12', 'string', 0, 2),
    ('Config_SpreadWidth_m', '7.5', 'double', 0, 1),
    ('Operation_TotalDistance_km', '1532.25', 'double', 30, 4),
    ('Operation_EngineHours', '412', 'timestamp', 60, 4),
    ('Config_CalibrationBlock', '22 serialization::archive 18 3 0 16 32 64' || char(10), 'byte_block', 0, 3),
    ('Config_MaterialDensities_kg_l', '22 serialization::archive 18 0 0 2 0 0 0 4 Salt 1.19999999999999996e+00 4 Sand 1.60000000000000009e+00' || char(10), 'material_map', 0, 1),
    ('XMLWarningAlarmLevels', '22 serialization::archive 18 0 0 3 0 0 0 13 ConveyorStall 3 11 LowMaterial 1 10 SpinnerJam 2' || char(10), 'string_int_map', 0, 1),
    ('Config_ProportionalOutputs', '22 serialization::archive 18 0 0 2 0 0 0 8 Conveyor 0 0 250 1800 7 Spinner 300 1500' || char(10), 'prop_output_map', 0, 3),
    ('Config_LinearAnalogSensors_V', '', 'linear_analog_sensors', 0, 3),
    ('Config_LinearAnalogSensors_mA', '', 'linear_analog_sensors', 0, 3),
    ('Config_LargeWing', '', 'linear_analog_sensors', 0, 3),
    ('LargeWing_Max', '0', 'int32', 0, 3),
    ('LargeWing_Min', '0', 'int32', 0, 3),
    ('USB_LastFileCommand', '', 'file_command', -1, 0),
    ('DataLoggingSystemState', '', 'data_logging_system_state', -1, 0),
    ('GenerateReportCommand', '', 'generate_report_command', -1, 0),
    ('Operation_GroundSpeedPulse', '', 'timestamp_us', -1, 0),
    -- The settings of the item catalogue app/ExternalItems.tsv that the rows above do not
    -- hold, with the catalogue's defaults (a test keeps the two alike): what the programs
    -- get and nobody declares.
    ('BacklightLevel', '3', 'int32', 0, 0),
    ('CellAvailable', '0', 'bool', -1, 0),
    ('Config_UnitSystem', '0', 'int32', 0, 2),
    ('ActuatorPosition_V', '0.0', 'double', -1, 0),
    ('BodyUpWarning', '0', 'bool', -1, 0),
    ('DashKeyPower', '0', 'bool', -1, 0),
    ('Devices', '', 'registered_devices', 0, 0),
    ('EStopSignal', '0', 'bool', -1, 0),
    ('FullSystemActive', '0', 'bool', -1, 0),
    ('HighFilterBypassWarning', '0', 'bool', -1, 0),
    ('IOEnable', '0', 'bool', -1, 0),
    ('JoystickBacklightFrequency_Hz', '0', 'int32', 0, 0),
    ('LowFilterBypassWarning', '0', 'bool', -1, 0),
    ('OilLevelWarning', '0', 'bool', -1, 0),
    ('OilTempWarning', '0', 'bool', -1, 0),
    ('RemoteCameraInput1', '0', 'bool', -1, 0),
    ('RemoteCameraInput2', '0', 'bool', -1, 0),
    ('RemoteCameraInput3', '0', 'bool', -1, 0),
    ('SpreaderDisabled', '0', 'bool', -1, 0),
    ('SpreaderLocked', '0', 'bool', -1, 0),
    ('SpreaderPower', '0', 'bool', -1, 0),
    ('SystemActive', '0', 'bool', -1, 0),
    ('USB_DriveDetected', '0', 'bool', -1, 0),
    ('Varnoke_SW01', '0', 'bool', -1, 0),
    ('Varnoke_SW02', '0', 'bool', -1, 0),
    ('Varnoke_SW03', '0', 'bool', -1, 0),
    ('Varnoke_SW04', '0', 'bool', -1, 0),
    ('Varnoke_SW05', '0', 'bool', -1, 0),
    ('BlastActiveState', '0', 'bool', -1, 0),
    ('Config_AxlePulses_pulses_km', '6000.0', 'double', 0, 2),
    ('Config_DistanceMeasureEnabled', '1', 'bool', 0, 2),
    ('Config_JumpStartSpeed_kph', '10.0', 'double', 0, 2),
    ('Config_Overspeed_kph', '80.0', 'double', 0, 2),
    ('Config_SpdHighTripPoint_V', '2.5', 'double', 0, 2),
    ('Config_SpdLowTripPoint_V', '1.0', 'double', 0, 2),
    ('Config_ValveFrequency_Hz', '100', 'int32', 0, 2),
    ('Hub_IN1_Pullup', '0', 'bool', 0, 2),
    ('Hub_IN2_Pullup', '0', 'bool', 0, 2),
    ('Hub_IN3_Pullup', '0', 'bool', 0, 2),
    ('Config_SpeedometerSensitivity', '0', 'int32', 0, 2),
    ('DistanceMeasured_m', '0.0', 'double', -1, 0),
    ('MeasureDistanceActive', '0', 'bool', -1, 0),
    ('OverspeedCondition', '0', 'bool', -1, 0),
    ('SimSpeedError', '0', 'bool', -1, 0),
    ('SimSpeedValue_KPH', '0.0', 'double', -1, 0),
    ('SpdDebugFlag', '0', 'bool', -1, 0),
    ('SpeedoPulseTracking', '0', 'bool', -1, 0),
    ('SpeedoPulses', '0.0', 'double', -1, 0),
    ('Varnoke_SW06', '0', 'bool', -1, 0);
COMMIT;
