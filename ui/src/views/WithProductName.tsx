import { Fragment } from 'preact';
import { useDevice } from './deviceContext';

/**
 * A text with the logger's name kept on one line: broken after its hyphen, "R-" and "7350" read as
 * two words. The text itself stays as written, so it reads and copies the same. The name is the one of
 * the device the window configures.
 */
export function WithProductName({ text }: { text: string }) {
  const productName = useDevice().displayName;
  const parts = text.split(productName);
  if (parts.length === 1) return <>{text}</>;
  return (
    <>
      {parts.map((part, index) => (
        <Fragment key={index}>
          {index > 0 && <span class="no-break">{productName}</span>}
          {part}
        </Fragment>
      ))}
    </>
  );
}
