import { minutesPerDay, scheduleDay, type ConfigModel } from '../model';
import { clockText, scheduleSentence, scheduleTickHours } from '../texts/scheduleTexts';
import { useTranslator } from './translatorContext';

const share = (minutes: number) => `${(minutes / minutesPerDay) * 100}%`;

/**
 * The schedule as a picture: one day of 24 hours with the time the logger is awake filled in. The
 * sentence below it says the same, and screen readers get that sentence in place of the picture.
 */
export function ScheduleBar({ model }: { model: ConfigModel }) {
  const day = scheduleDay(model);
  const sentence = scheduleSentence(day, useTranslator());
  const spans = day.kind === 'on' ? day.spans : [];
  return (
    <div class={day.kind === 'on' ? 'schedule-bar' : 'schedule-bar schedule-bar-idle'}>
      <div class="schedule-bar-picture" role="img" aria-label={sentence}>
        <div class="schedule-bar-track">
          {spans.map(({ start, end }) => (
            <span
              key={start}
              class="schedule-bar-span"
              style={{ left: share(start), width: share(end - start) }}
            />
          ))}
          {scheduleTickHours.map((hour) => (
            <span key={hour} class="schedule-bar-tick" style={{ left: share(hour * 60) }} />
          ))}
        </div>
        <div class="schedule-bar-labels">
          {scheduleTickHours.map((hour) => (
            <span key={hour} style={{ left: share(hour * 60) }}>
              {clockText(hour * 60)}
            </span>
          ))}
        </div>
      </div>
      {/* Read already as the picture's name. */}
      <p class="schedule-bar-caption" aria-hidden="true">
        {sentence}
      </p>
    </div>
  );
}
