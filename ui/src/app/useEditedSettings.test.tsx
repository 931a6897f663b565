// @vitest-environment happy-dom
import { act, cleanup, renderHook } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import { getDeviceModule } from '../model';
import { useEditedSettings } from './useEditedSettings';

const module = getDeviceModule();

afterEach(cleanup);

function edited() {
  return renderHook(() => useEditedSettings(module)).result;
}

describe('the edited settings', () => {
  it('start as the default settings of the Default entry, saved and valid', () => {
    const settings = edited();
    expect(settings.current).toMatchObject({
      model: module.getDefaultModel(),
      dirty: false,
      selectedId: 'default',
      errorFields: [],
      valid: true,
    });
  });

  it('mark the model changed also when a value is chosen again', () => {
    const settings = edited();
    act(() => void settings.current.edit('TimeZone', '+00:00'));
    expect(settings.current.model).toEqual(module.getDefaultModel());
    expect(settings.current.dirty).toBe(true);
  });

  it('build quick edits on each other, also before the redraw', () => {
    const settings = edited();
    const { edit, latest } = settings.current;
    let motionOff: boolean[] = [];
    act(() => {
      motionOff = [edit('MotionDetectionMode', 'L'), edit('Schedule', 'ON'), edit('Wake', '24:00')];
      expect(latest()).toMatchObject({ MotionDetectionMode: 'OFF', Schedule: 'ON', Wake: '24:00' });
    });
    expect(motionOff).toEqual([false, true, false]);
    expect(settings.current.model).toMatchObject({ Schedule: 'ON', Wake: '24:00' });
    expect(settings.current.errorFields).toEqual(['Wake']);
    expect(settings.current.valid).toBe(false);
  });

  it('open a stored profile as saved, and keep the selection on a replace', () => {
    const settings = edited();
    const lake = { ...module.getDefaultModel(), Format: 'CSV' };
    act(() => void settings.current.edit('LogMode', '5s'));
    act(() => settings.current.open(lake, 'p-lake'));
    expect(settings.current).toMatchObject({ model: lake, dirty: false, selectedId: 'p-lake' });
    act(() => void settings.current.edit('LogMode', '5s'));
    act(() => settings.current.replace(module.getDefaultModel()));
    expect(settings.current).toMatchObject({ dirty: true, selectedId: 'p-lake' });
    expect(settings.current.latest()).toEqual(module.getDefaultModel());
    act(() => settings.current.markSaved());
    expect(settings.current.dirty).toBe(false);
  });
});
