// What a bucket owner does on the gateway before anyone opens the workspace,
// through AWS's own SDK: a bucket with the guide's CORS rule, users holding
// the guide's IAM policy, temporary credentials from the gateway's STS.
import https from 'node:https';
import { CreateBucketCommand, PutBucketCorsCommand, S3Client } from '@aws-sdk/client-s3';
import { CreateRoleCommand, IAMClient, PutRolePolicyCommand, PutUserPolicyCommand } from '@aws-sdk/client-iam';
import { AssumeRoleCommand, GetSessionTokenCommand, STSClient } from '@aws-sdk/client-sts';
import { guideCorsConfiguration } from './guide-blocks.mjs';

// The gateway's certificate is made per run: trust exactly it. The SDK's
// default checksums (trailing CRC32 on uploads) are newer than this engine.
function clientOptions(gateway, credentials) {
  return {
    endpoint: gateway.url,
    region: gateway.region,
    credentials,
    forcePathStyle: true,
    requestChecksumCalculation: 'WHEN_REQUIRED',
    responseChecksumValidation: 'WHEN_REQUIRED',
    requestHandler: { httpsAgent: new https.Agent({ ca: gateway.certificate }) },
  };
}

export const s3Client = (gateway, credentials = gateway.admin) => new S3Client(clientOptions(gateway, credentials));
const iamClient = (gateway) => new IAMClient(clientOptions(gateway, gateway.admin));
const stsClient = (gateway, credentials) => new STSClient(clientOptions(gateway, credentials));

/** Creates `bucket` (owned by the gateway's admin) with the guide's CORS rule for `origin`. */
export async function createGuideBucket(gateway, bucket, origin) {
  const s3 = s3Client(gateway);
  await s3.send(new CreateBucketCommand({ Bucket: bucket }));
  await s3.send(new PutBucketCorsCommand({ Bucket: bucket, CORSConfiguration: guideCorsConfiguration(origin) }));
}

/**
 * A new gateway user holding the given IAM policies ({ name: JSON text }) and
 * nothing else: it owns no bucket, so what it may do is what they allow.
 */
export async function createPolicyUser(gateway, uid, policies) {
  const credentials = await gateway.createUser({ uid });
  const iam = iamClient(gateway);
  for (const [name, document] of Object.entries(policies)) {
    await iam.send(new PutUserPolicyCommand({ UserName: uid, PolicyName: name, PolicyDocument: document }));
  }
  return credentials;
}

/** A role that `uid` may assume, holding the one policy given as JSON text. Returns its ARN. */
export async function createRole(gateway, name, uid, policy) {
  const trust = {
    Version: '2012-10-17',
    Statement: [{ Effect: 'Allow', Principal: { AWS: [`arn:aws:iam:::user/${uid}`] }, Action: ['sts:AssumeRole'] }],
  };
  const iam = iamClient(gateway);
  const { Role } = await iam.send(new CreateRoleCommand({ RoleName: name, AssumeRolePolicyDocument: JSON.stringify(trust) }));
  await iam.send(new PutRolePolicyCommand({ RoleName: name, PolicyName: `${name}-policy`, PolicyDocument: policy }));
  return Role.Arn;
}

const temporary = ({ Credentials }) => ({
  accessKeyId: Credentials.AccessKeyId,
  secretAccessKey: Credentials.SecretAccessKey,
  sessionToken: Credentials.SessionToken,
});

/** Temporary credentials for the user itself (GetSessionToken). */
export async function getSessionToken(gateway, credentials) {
  return temporary(await stsClient(gateway, credentials).send(new GetSessionTokenCommand({ DurationSeconds: 3600 })));
}

/** Temporary credentials of a role the user may assume (AssumeRole). */
export async function assumeRole(gateway, credentials, roleArn) {
  return temporary(await stsClient(gateway, credentials).send(
    new AssumeRoleCommand({ RoleArn: roleArn, RoleSessionName: 'pemtrix-test', DurationSeconds: 3600 })));
}
