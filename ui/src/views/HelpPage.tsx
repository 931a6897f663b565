import { useId } from 'preact/hooks';
import { helpKeys, helpTexts, ledMeanings } from '../texts/helpTexts';
import { ModalFrame } from './ModalFrame';
import { WithProductName } from './WithProductName';
import { useDevice, useFieldTexts } from './deviceContext';
import { useTexts } from './textsContext';
import { useTranslator } from './translatorContext';

interface HelpPageProps {
  open: boolean;
  /** Where the profiles are kept, or why the native side cannot say; null until it answers. */
  profilesFolder: { folder: string } | { failure: string } | null;
  onClose: () => void;
}

/**
 * Everything the window's help says in one place: the way from settings to the logger, the LED, each
 * setting's long help as the form groups them, the profile folder and the keys.
 */
export function HelpPage({ open, profilesFolder, onClose }: HelpPageProps) {
  const texts = useTexts();
  const device = useDevice();
  const tr = useTranslator();
  const { settingGroups } = device;
  const fieldTexts = useFieldTexts(device);
  const headingId = useId();
  if (!open) return null;
  return (
    <ModalFrame labelledBy={headingId} onEscape={onClose} wide>
      <div class="help-page">
        <h2 id={headingId}>{tr.known(helpTexts.help)}</h2>
        {/* Long: it scrolls on its own, and takes the focus so the keys scroll it. */}
        <div
          class="help-body"
          tabIndex={0}
          role="region"
          aria-label={tr.known(helpTexts.helpContents)}
        >
          <section>
            <h3>{tr.known(helpTexts.workflow)}</h3>
            <ol>
              {texts.aboutApply.map((step) => (
                <li key={step}>
                  <WithProductName text={step} />
                </li>
              ))}
            </ol>
          </section>
          <section>
            <h3>{tr.known(helpTexts.ledTitle)}</h3>
            <ul>
              {ledMeanings.map((meaning) => (
                <li key={meaning}>
                  <WithProductName text={tr.known(meaning)} />
                </li>
              ))}
            </ul>
          </section>
          <section>
            <h3>{tr.known(helpTexts.settingsTitle)}</h3>
            {settingGroups.map(({ id, keys }) => (
              <div key={id} class="help-group">
                <h4>{texts[id]}</h4>
                <dl>
                  {keys.map((key) => (
                    <div key={key} class="help-setting">
                      <dt>{fieldTexts[key].label}</dt>
                      <dd>
                        <WithProductName text={fieldTexts[key].l1} />{' '}
                        <WithProductName text={fieldTexts[key].l3} />
                      </dd>
                    </div>
                  ))}
                </dl>
              </div>
            ))}
          </section>
          <section>
            <h3>{tr.known(helpTexts.profilesTitle)}</h3>
            <p>{tr.known(helpTexts.profilesLead)}</p>
            {profilesFolder && 'folder' in profilesFolder && (
              <p>
                <code class="help-folder">{profilesFolder.folder}</code>
              </p>
            )}
            {profilesFolder && 'failure' in profilesFolder && (
              <p class="help-folder-failure" role="alert">
                {profilesFolder.failure}
              </p>
            )}
          </section>
          <section>
            <h3>{tr.known(helpTexts.keysTitle)}</h3>
            <table class="help-keys">
              <tbody>
                {helpKeys(device, tr).map(([keys, action]) => (
                  <tr key={keys}>
                    <th scope="row">
                      <kbd>{keys}</kbd>
                    </th>
                    <td>
                      <WithProductName text={action} />
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          </section>
        </div>
        <div class="modal-actions">
          <button type="button" class="primary" data-autofocus onClick={onClose}>
            {texts.close}
          </button>
        </div>
      </div>
    </ModalFrame>
  );
}
